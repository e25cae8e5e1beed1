/*
 * Reads the first company record in storage order. The Company file is opened and closed only when
 * it was closed, and the buffer is cleared when no record is read.
 */
#include "firstcompany.h"

#include "context.h"
#include "filemanager.h"
#include "recordcodec.h"

bool readFirstCompany(Context &ctx)
{
    FileManager &company = ctx.file<Company>();
    const bool opened = !company.isOpen();
    if (opened && !company.open())
        return false;
    company.setReadAhead(1);
    company.setStart(-1);
    const bool found = company.next().isOk();
    if (!found)
        company.codec().clear(company.record());
    if (opened)
        company.close();
    return found;
}
