/*
 * Builds list columns for account fields from one fixed table of heading, width and picture per
 * field name. accountColumns walks the requested names in the caller's order, finds each in the
 * table and asks the window to make the field column, then right-aligns the "No" column under a
 * centred heading. A name missing from the table gives no column.
 */
#include "accountcolumns.h"

#include "browsewindow.h"

using namespace Qt::StringLiterals;

namespace {

struct AccountColumn
{
    QStringView field;
    QStringView heading;
    int width;
    QStringView picture;
};

// Looked up by field name, so the order of entries here has no effect on the column order.
constexpr AccountColumn Columns[] = {
    {u"No", u"Account #", 80, u"n_8"},      {u"FName", u"First Name", 64, u"s15"},
    {u"CATAGORY", u"Category", 64, u"s15"}, {u"LName", u"Last Name", 80, u"s20"},
    {u"BName", u"Business", 80, u"s20"},    {u"Address", u"Address", 80, u"s30"},
    {u"City", u"City", 80, u"s20"},         {u"State", u"State", 24, u"s2"},
    {u"Zip", u"Zip", 44, u"s10"},           {u"Phone", u"Phone", 64, u"p(<<<)###-####pb"},
};

} // namespace

QList<ListColumn> accountColumns(BrowseWindow &window, std::initializer_list<QStringView> fields)
{
    QList<ListColumn> columns;
    // The outer loop sets the result's order: {"LName", "No"} gives Last Name, then Account #. A
    // name passed twice gives two columns.
    for (QStringView name : fields) {
        for (const AccountColumn &c : Columns) {
            if (c.field != name)
                continue;
            ListColumn column = window.fieldColumn(c.heading.toString(), name, c.width,
                                                   c.picture.toString());
            if (name == u"No") {
                column.align = ListColumn::Align::Right;
                column.indent = 0;
                column.headingAlign = ListColumn::Align::Center;
            }
            columns.append(column);
        }
    }
    return columns;
}
