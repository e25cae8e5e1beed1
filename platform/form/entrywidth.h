#pragma once

class Picture;
class QLineEdit;

/// The width of an entry from its picture: as wide as the widest text the picture shows (two
/// capitals for a state, ten digits for a ZIP, the punctuation of a phone), so that forms do
/// not stretch short fields across the window.
namespace EntryWidth {

/// Text pictures wider than this many characters get this width as their least and may grow
/// with the window.
constexpr int MostCharacters = 40;

/// The width in pixels \p edit needs to show \p picture's widest text in its font and style,
/// with the caret; wide text pictures count MostCharacters.
int forPicture(const QLineEdit &edit, const Picture &picture);

/// Gives \p edit the width of forPicture(): fixed, or for a wide text picture its least.
void fit(QLineEdit &edit, const Picture &picture);

} // namespace EntryWidth
