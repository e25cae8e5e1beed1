// Another station for the maintenance tests, run as a separate process:
//
//   careworker hold <folder> <label>     opens the file, says "holding", waits for stdin to end
//   careworker insert <folder> <count>   says "inserting", then stores <count> work orders, each
//                                        with one line, header and line in one transaction,
//                                        and says "done"
//   careworker freshen <folder> <label>  rewrites the file in its declared layout

#include "context.h"
#include "datacare.h"
#include "fileupgrade.h"
#include "database.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "registry.h"
#include "workorderfiles.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class PrintingSink final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        std::printf("message %d %s: %s\n", m.number, qPrintable(m.title), qPrintable(m.text));
        std::fflush(stdout);
        return false;
    }
};

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    Database db(args[2]);
    PrintingSink sink;
    Context ctx(db, sink);
    if (args[1] == QLatin1String("hold")) {
        const FileDecl *decl = Registry::instance().byLabel(args[3]);
        if (!decl || !ctx.file(decl->id).open())
            return 1;
        say("holding");
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (args[1] == QLatin1String("insert")) {
        const int count = args[3].toInt();
        FileManager &header = ctx.file<WorkOrderHeader>();
        FileManager &item = ctx.file<WorkOrderItem>();
        if (!header.open() || !item.open())
            return 1;
        say("inserting");
        for (int i = 0; i < count; ++i) {
            FileTransaction tx(ctx, {FileId::WorkOrderHeader, FileId::WorkOrderItem});
            if (!tx.begin())
                return 1;
            if (!header.prime())
                return 1;
            ctx.buffer<WorkOrderHeader>().CustomerID = i + 1;
            if (!header.insert())
                return 1;
            item.prime();
            ctx.buffer<WorkOrderItem>().WORKORDERNO = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
            if (!item.insert())
                return 1;
            if (!tx.commit())
                return 1;
        }
        say("done");
        return 0;
    }
    if (args[1] == QLatin1String("freshen")) {
        FileUpgrade upgrade(db);
        declareDataFiles(upgrade, false);
        const FileDecl *decl = Registry::instance().byLabel(args[3]);
        return decl && datacare::freshen(db, decl->id).ok() ? 0 : 1;
    }
    return 2;
}
