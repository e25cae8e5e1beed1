/*
 * Turns a message number and its arguments into a ready Message. numberedMessage looks the number
 * up in a fixed table and copies the title and buttons. It picks a question icon for yes/no
 * prompts and an exclamation icon otherwise. It then fills the %ErrorText, %Message, %File and
 * %Key placeholders from MessageArgs in a single left-to-right scan. An unknown number asserts in
 * debug builds and otherwise yields a plain error message.
 */
#include "messages.h"

namespace {

struct MessageText
{
    int number;
    const char *title;
    const char *text;
    MessageButtons buttons;
};

// The numbers are not contiguous and each appears once. Lookup is a linear search that stops at
// the first match.
constexpr MessageText texts[] = {
    {1, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window.",
     MessageButtons::Ok},
    {2, "Access Denied", "Could not get write access to %File so trying read-only.", MessageButtons::Ok},
    {4, "Record Insert Error",
     "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText.",
     MessageButtons::Ok},
    {7, "Record Was Not Updated", "This record was changed by another station.", MessageButtons::Ok},
    {8, "Record Was Not Updated",
     "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button or Ctrl+H to recall your changes.",
     MessageButtons::Ok},
    {11, "Confirm Delete", "Are you sure you want to delete the highlighted record?",
     MessageButtons::YesNo},
    {12, "File Creation Error", "Error: (%ErrorText) creating %File.", MessageButtons::Ok},
    {13, "Record was not deleted",
     "An error (%ErrorText) was experienced when deleting a record from the %File file.",
     MessageButtons::Ok},
    {15, "Duplicate Key Error", "Adding this record creates a duplicate entry for the key: %Message",
     MessageButtons::Ok},
    {24, "Transaction cancelled", "Error: (%ErrorText) attempting to frame the transaction on %File.",
     MessageButtons::Ok},
    {26, "File Access Error", "File %File could not be opened.  Error: %ErrorText.", MessageButtons::Ok},
    {28, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file.",
     MessageButtons::Ok},
    {29, "Key was not built", "Error: (%ErrorText) repairing key for %File.", MessageButtons::Ok},
    {30, "Invalid Key", "%File key file is invalid. Key must be rebuilt.", MessageButtons::Ok},
    {31, "Record not read",
     "A record held by another station was encountered reading from the %File file.",
     MessageButtons::Ok},
    {33, "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these references exist.",
     MessageButtons::Ok},
    {34, "Referential Integrity Update Error",
     "This record is referenced from the file %File. Linking field(s) have been restricted from change and have been reset to original values.",
     MessageButtons::Ok},
    {35, "Auto Increment Error",
     "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: %ErrorText.|Try Again?",
     MessageButtons::YesNo},
    {36, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?",
     MessageButtons::YesNo},
};

} // namespace

Message numberedMessage(int number, const MessageArgs &args)
{
    for (const MessageText &t : texts) {
        if (t.number != number)
            continue;
        Message m;
        m.number = number;
        m.title = QString::fromUtf8(t.title);
        m.buttons = t.buttons;
        // Of the listed texts, 11, 35 and 36 use YesNo and so get the question icon.
        m.icon = t.buttons == MessageButtons::YesNo ? MessageIcon::Question : MessageIcon::Exclamation;
        // One pass over the text, so that a value containing "%Key" is never substituted again.
        const QString src = QString::fromUtf8(t.text);
        for (qsizetype i = 0; i < src.size();) {
            // Both %Message and %Key read MessageArgs::key. None of these names is a prefix of
            // another, so the order in which they are tried does not change the result.
            static const struct { QLatin1StringView name; const QString MessageArgs::*value; } holders[] = {
                {QLatin1StringView("%ErrorText"), &MessageArgs::errorText},
                {QLatin1StringView("%Message"), &MessageArgs::key},
                {QLatin1StringView("%File"), &MessageArgs::file},
                {QLatin1StringView("%Key"), &MessageArgs::key},
            };
            bool replaced = false;
            for (const auto &h : holders) {
                // Example: text 24 with errorText "busy" and file "Orders" becomes "Error: (busy)
                // attempting to frame the transaction on Orders.". Inserted values are appended to
                // m.text and never scanned again.
                if (QStringView(src).mid(i).startsWith(h.name)) {
                    m.text += args.*(h.value);
                    i += h.name.size();
                    replaced = true;
                    break;
                }
            }
            // Any other character, including a % that starts no known name, is copied unchanged.
            if (!replaced)
                m.text += src[i++];
        }
        return m;
    }
    // Q_ASSERT_X stops only builds with assertions enabled. In other builds the fallback uses the
    // error text as the whole message, with an Ok button and the exclamation icon.
    Q_ASSERT_X(false, "numberedMessage", "unknown message number");
    return Message{number, QStringLiteral("Error"), args.errorText, MessageIcon::Exclamation,
                   MessageButtons::Ok};
}

