#pragma once

#include "picture.h"

#include <QValidator>

/// Checks typing into an entry against its picture: keystrokes that can never lead to a value
/// the picture takes (a letter in a number, an eleventh digit in a ten-digit template, a third
/// decimal in a money field, a minus sign where none is shown) are refused at once; text that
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
