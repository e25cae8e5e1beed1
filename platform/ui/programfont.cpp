#include "programfont.h"

#include <QApplication>

namespace ProgramFont {

QFont font()
{
    QFont f(QString::fromUtf16(Face), PointSize);
    f.setWeight(QFont::Normal);
    return f;
}

void install()
{
    // Desktops without the face take one of the same look, the same on every workstation.
    QFont::insertSubstitutions(QString::fromUtf16(Face),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font());
}

} // namespace ProgramFont
