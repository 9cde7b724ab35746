// Reading service answers: CJsonParser side by side with QJsonDocument on the same object.
//   bench_sync [repetitions]
// Target: ratio 2 or less for both content answers (10 MB after the object, with and without
// escapes). Run on an otherwise idle machine, with more repetitions where it is not.
#include "CJsonParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A note with an embedded picture; with escapes = the way the service sends text that holds
// backslashes (each doubled).
QByteArray htmlContent(qsizetype bytes, bool escapes)
{
    QRandomGenerator random(42);
    QByteArray picture;
    picture.reserve(bytes);
    // Half picture, half text lines.
    while (picture.size() < bytes * 3 / 8)
        picture.append(char(random.bounded(256)));
    QByteArray html = "<html><body><p style=\"font-size:12pt\">Trip notes, \"quoted\" {a:[b]}</p>"
                      "<p><img src=\"data:image/png;base64,"
                      + picture.toBase64() + "\" /></p>";
    const QByteArray line = escapes ? "<p>C:\\\\trips\\\\2012 \\\\n more text</p>\n" : "<p>more text</p>\n";
    while (html.size() < bytes)
        html += line;
    return html + "</body></html>";
}

QByteArray listPage()
{
    QByteArray notes;
    for (int i = 0; i < 10; ++i) {
        if (i)
            notes += ',';
        notes += "{\"id\":" + QByteArray::number(1000 + i) + ",\"type\":" + QByteArray::number(1 + i % 2)
                 + ",\"set_at\":\"2012-10-" + QByteArray::number(10 + i) + " 18:42:05\",\"title\":\"Meeting \\\""
                 + QByteArray::number(i)
                 + "\\\" at C:\\\\room\",\"md5\":\"0cc175b9c0f1b6a831c399e269772661\",\"attachments\":["
                 + (i % 3 == 0 ? "{\"id\":7,\"filename\":\"plan.txt\",\"md5\":\"92eb5ffee6ae2fec3ad71c777531578f\","
                                 "\"content_size\":120}"
                               : "")
                 + "]}";
    }
    return "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"error\":\"\",\"notes\":[" + notes + "]}";
}

// Best of the repetitions, in milliseconds.
double bestOf(int repetitions, const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void report(const char *name, double ours, double reference)
{
    std::printf("%-46s %12.3f %14.3f %8.2f\n", name, ours, reference, ours / reference);
}

volatile qsizetype sink = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    std::printf("best of %d runs, milliseconds\n", repetitions);
    std::printf("%-46s %12s %14s %8s\n", "answer", "CJsonParser", "QJsonDocument", "ratio");

    CJsonParser parser;

    // Content download: object, then 10 MB of content. The reference reads the same object and
    // cuts the same remainder off by position (it cannot read past the object itself).
    const QByteArray object = "{\"action\":\"get_note_content\",\"result\":0,\"error\":\"\",\"note_id\":4}";
    for (const bool escapes : {false, true}) {
        const QByteArray answer = object + htmlContent(10 * 1024 * 1024, escapes);
        const double ours = bestOf(repetitions, [&] {
            parser.reset();
            parser.parse(answer);
            sink = parser.remainder().size() + parser.value("note_id").size();
        });
        const double reference = bestOf(repetitions, [&] {
            const QJsonObject json = QJsonDocument::fromJson(answer.left(object.size())).object();
            QByteArray rest = answer.mid(object.size());
            if (escapes)
                rest.replace("\\\\", "\\");
            sink = rest.size() + json.value("note_id").toInt();
        });
        report(escapes ? "content answer, 10 MB with escapes after object"
                       : "content answer, 10 MB picture after object",
               ours, reference);
    }

    // The same 10 MB as a string inside the object: both readers scan all of it.
    QByteArray inside = htmlContent(10 * 1024 * 1024, false);
    inside.replace("\"", "\\\"");
    const QByteArray bigObject = "{\"action\":\"get_note_content\",\"result\":0,\"note_id\":4,\"content\":\"" + inside
                                 + "\"}";
    const double oursInside = bestOf(repetitions, [&] {
        parser.reset();
        parser.parse(bigObject);
        sink = parser.value("content").size();
    });
    const double refInside = bestOf(
        repetitions, [&] { sink = QJsonDocument::fromJson(bigObject).object().value("content").toString().size(); });
    report("object holding a 10 MB string", oursInside, refInside);

    // A note list page of 10 notes, read many times over.
    const QByteArray page = listPage();
    const int pageRounds = 2000;
    const double oursPage = bestOf(
                                repetitions,
                                [&] {
        for (int i = 0; i < pageRounds; ++i) {
            parser.reset();
            parser.parse(page);
            sink = parser.item("notes", false)->children.size();
        }
                                })
        / pageRounds;
    const double refPage = bestOf(
                               repetitions,
                               [&] {
        for (int i = 0; i < pageRounds; ++i)
            sink = QJsonDocument::fromJson(page).object().value("notes").toArray().size();
                               })
        / pageRounds;
    report("note list page, 10 notes (per answer)", oursPage, refPage);
    return 0;
}
