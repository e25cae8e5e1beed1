#pragma once

#include "picture.h"

#include <QValidator>

/// Checks typing into an entry against its picture: keystrokes past what the picture holds (an
/// eleventh digit in a ten-digit template, a digit past a number's width, a third decimal in a
/// money field) are refused at once; a number holding a character its picture cannot represent
/// (a letter, a point in a whole number, a minus sign where none is shown) is intermediate and
/// stays on screen as typed, to be refused with its reason when the entry is left; text that
/// could still become a value is intermediate; text the picture reads is acceptable.
/// The form decides on leaving the field with Picture's parse functions and their reasons.
class PictureValidator final : public QValidator
{
    Q_OBJECT

public:
    explicit PictureValidator(Picture picture, QObject *parent = nullptr);

    const Picture &picture() const { return m_picture; }

    State validate(QString &input, int &pos) const override;
    /// Rewrites readable text in the picture's own form ("1234.5" becomes "$1,234.50").
    void fixup(QString &input) const override;

private:
    State validateNumber(const QString &input) const;
    State validateLayout(const QString &input) const;
    State validateDate(const QString &input) const;
    bool reads(const QString &input) const;

    Picture m_picture;
};
