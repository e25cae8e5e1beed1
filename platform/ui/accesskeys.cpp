#include "accesskeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>

#include <functional>
#include <vector>

namespace AccessKeys {

namespace {

// Where the marking '&' of text is, or -1.
int markAt(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

// A control whose text may carry an access key.
struct Control
{
    std::function<QString()> text;
    std::function<void(const QString &)> setText;
};

// Index (in text without its mark) of the first free character: word starts, then any.
int freeIndex(const QString &plain, const QSet<QChar> &taken)
{
    const auto usable = [&](int i) {
        const QChar c = plain[i];
        return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    for (int i = 0; i < plain.size(); ++i) {
        if ((i == 0 || plain[i - 1].isSpace()) && usable(i))
            return i;
    }
    for (int i = 0; i < plain.size(); ++i) {
        if (usable(i))
            return i;
    }
    return -1;
}

QString withoutMark(const QString &text)
{
    const int at = markAt(text);
    return at < 0 ? text : QString(text).remove(at, 1);
}

} // namespace

QChar of(const QString &text)
{
    const int at = markAt(text);
    return at < 0 ? QChar() : text[at + 1].toLower();
}

QString withKeyAt(const QString &text, int index)
{
    QString plain = withoutMark(text);
    if (index >= 0 && index < plain.size())
        plain.insert(index, u'&');
    return plain;
}

void resolve(QWidget *window)
{
    if (!window)
        return;
    const auto ours = [window](const QWidget *w) { return w->window() == window->window(); };
    const auto reachable = [window](const QWidget *w) {
        return w->isVisibleTo(window) && w->isEnabledTo(window);
    };
    // Who keeps a key first: the window's own buttons (Save, Close and their row), then the
    // other buttons, then prompts and tabs; hidden or disabled controls (the "Select" button of
    // a list inside a form) only keep a key nobody reachable wants.
    std::vector<Control> own;
    std::vector<Control> buttons;
    std::vector<Control> others;
    std::vector<Control> unreachable;
    // Option buttons, check boxes and tabs written without a key get a free one at the end.
    std::vector<Control> wanting;
    const auto add = [&](std::vector<Control> &group, Control c, bool canWant) {
        if (markAt(c.text()) >= 0)
            group.push_back(std::move(c));
        else if (canWant)
            wanting.push_back(std::move(c));
    };
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!ours(b) || qobject_cast<QTabBar *>(b->parentWidget()))
            continue;
        Control c{[b] { return b->text(); }, [b](const QString &t) { b->setText(t); }};
        const bool choice = qobject_cast<QRadioButton *>(b) || qobject_cast<QCheckBox *>(b);
        if (!reachable(b))
            add(unreachable, std::move(c), false);
        else
            add(b->parentWidget() == window ? own : buttons, std::move(c), choice);
    }
    for (QObject *o : window->findChildren<QObject *>()) {
        if (auto *label = qobject_cast<QLabel *>(o); label && ours(label)) {
            if (label->textFormat() == Qt::RichText || markAt(label->text()) < 0)
                continue;
            if (!label->buddy()) {
                label->setText(withKeyAt(label->text(), -1));
                continue;
            }
            Control c{[label] { return label->text(); },
                      [label](const QString &t) { label->setText(t); }};
            add(reachable(label->buddy()) ? others : unreachable, std::move(c), false);
        } else if (auto *tabs = qobject_cast<QTabBar *>(o); tabs && ours(tabs)) {
            for (int i = 0; i < tabs->count(); ++i) {
                Control c{[tabs, i] { return tabs->tabText(i); },
                          [tabs, i](const QString &t) { tabs->setTabText(i, t); }};
                if (tabs->isVisibleTo(window) && tabs->isTabEnabled(i))
                    add(others, std::move(c), true);
                else
                    add(unreachable, std::move(c), false);
            }
        }
    }

    // A window inside another (a child window of the frame) also leaves the keys of that
    // window's menu bar alone: Alt with one of them would reach both.
    QSet<QChar> taken;
    if (window->window() != window) {
        if (auto *menus = window->window()->findChild<QMenuBar *>()) {
            for (const QAction *a : menus->actions())
                if (const QChar key = of(a->text()); !key.isNull())
                    taken.insert(key);
        }
    }
    std::vector<Control *> moved;
    const auto claim = [&](std::vector<Control> &group) {
        for (Control &c : group) {
            const QChar key = of(c.text());
            if (taken.contains(key))
                moved.push_back(&c);
            else
                taken.insert(key);
        }
    };
    const auto move = [&] {
        for (Control *c : moved) {
            const QString plain = withoutMark(c->text());
            const int index = freeIndex(plain, taken);
            if (index >= 0)
                taken.insert(plain[index].toLower());
            c->setText(withKeyAt(c->text(), index));
        }
        moved.clear();
    };
    claim(own);
    claim(buttons);
    claim(others);
    for (Control &c : wanting)
        moved.push_back(&c);
    move();
    claim(unreachable);
    move();
}

} // namespace AccessKeys
