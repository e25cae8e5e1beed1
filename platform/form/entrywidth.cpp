#include "entrywidth.h"

#include "picture.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace EntryWidth {

namespace {

// The characters a text of the picture's width is measured by: capitals for the shortest
// texts (a state "WY"), digits where the picture shows numbers, else an average letter.
QChar measuredBy(const Picture &picture)
{
    if (picture.kind() != Picture::Kind::Text)
        return u'0';
    return picture.width() <= 3 ? u'W' : u'x';
}

} // namespace

int forPicture(const QLineEdit &edit, const Picture &picture)
{
    const QFontMetrics fm(edit.font());
    const int characters = qBound(1, picture.width(), MostCharacters);
    const int text = fm.horizontalAdvance(QString(characters, measuredBy(picture)));
    // What the style adds around the text: the entry's own hint is 17 'x' wide inside it.
    const int frame = edit.sizeHint().width() - 17 * fm.horizontalAdvance(u'x');
    return text + qMax(0, frame) + 2;
}

void fit(QLineEdit &edit, const Picture &picture)
{
    const int width = forPicture(edit, picture);
    if (picture.kind() == Picture::Kind::Text && picture.width() > MostCharacters) {
        edit.setMinimumWidth(width);
        return;
    }
    edit.setFixedWidth(width);
    edit.setSizePolicy(QSizePolicy::Fixed, edit.sizePolicy().verticalPolicy());
}

} // namespace EntryWidth
