#pragma once

#include <QString>
#include <QStringView>

// The HTML of an imported note: a plain description as paragraphs, or a calendar's HTML
// alternative made safe to show (no scripts, no event handlers, nothing fetched from elsewhere).
class CIcalHtml
{
public:
    // Text as escaped paragraphs: blank lines part them, single line breaks stay breaks.
    static QString paragraphs(const QString &text);
    // Leaves out script-like elements with their content (script, style, iframe, object, embed,
    // svg, ...), form and head-like tags, comments, on* attributes, and every reference that a
    // view would load or run: src, background, srcset and the like unless they hold an image as
    // a data URI; style attributes with url() or expressions. Links keep http, https and mailto.
    static QString sanitise(QStringView html);

private:
    CIcalHtml() = default;
};
