#include "procedures.h"

#include "browsecompany.h"
#include "browsecustomer.h"
#include "browseemployee.h"
#include "browseinvoice.h"
#include "browsepurchords.h"
#include "browsevendors.h"
#include "browseworkorder.h"
#include "context.h"
#include "main.h"
#include "program.h"
#include "runtimefilemanager.h"
#include "updatecustomer.h"
#include "updateinvoice.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Starts list \p W in a chain of its own, in the frame's child-window area.
template <typename W> void startList(Main &frame)
{
    Program &program = frame.program();
    auto chain = std::make_unique<Context>(program.database(), program.messages());
    auto *window = new W(std::move(chain), frame.services());
    frame.services().showWindow(window);
    window->open();
}

// Starts the maintenance window in a chain of its own, in the frame's child-window area.
void startMaintenance(Main &frame)
{
    Program &program = frame.program();
    auto chain = std::make_unique<Context>(program.database(), program.messages());
    auto *window = new RuntimeFilemanager(std::move(chain), program.upgrade(), frame.services());
    // The frame's own hold on the translations file is not another user's: it lets go while
    // the window may build, pack or fix that file, and takes it again when the window closes.
    frame.holdTranslations(false);
    QObject::connect(window, &RuntimeFilemanager::finished, &frame,
                     [&frame] { frame.holdTranslations(true); });
    frame.services().showWindow(window);
    window->open();
}

} // namespace

void registerProcedures()
{
    Main::registerProcedure(u"BrowseWorkOrder"_s, &startList<BrowseWorkOrder>);
    Main::registerProcedure(u"BrowseInvoice"_s, &startList<BrowseInvoice>);
    // The account form's "&Repair Invoices" list adds, opens and deletes through the invoice form.
    UpdateCustomer::setInvoiceForm(
        [](Context &ctx, const ProcedureServices &s) { return new UpdateInvoice(ctx, s); });
    Main::registerProcedure(u"BrowseCompany"_s, &startList<BrowseCompany>);
    Main::registerProcedure(u"BrowseEmployee"_s, &startList<BrowseEmployee>);
    Main::registerProcedure(u"BrowseCustomer"_s, &startList<BrowseCustomer>);
    Main::registerProcedure(u"BrowseVendors"_s, &startList<BrowseVendors>);
    Main::registerProcedure(u"BrowsePurchOrds"_s, &startList<BrowsePurchOrds>);
    Main::registerProcedure(u"RuntimeFilemanager"_s, &startMaintenance);
}
