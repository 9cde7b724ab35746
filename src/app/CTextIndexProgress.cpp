#include "CTextIndexProgress.h"

#include "CDatabaseManager.h"

#include <QProgressDialog>

namespace {

// A few hundred notes go by unseen; a large store shows the dialog.
constexpr int kShowAfterMs = 400;

} // namespace

void CTextIndexProgress::build(CDatabaseManager &database, QWidget *parent)
{
    const int pending = database.textIndexPending();
    if (pending <= 0)
        return;
    // No cancel button: a search would have to do the rest without showing progress.
    QProgressDialog dialog(tr("Preparing the search over %n note(s)...", nullptr, pending), QString(), 0, pending,
                           parent);
    dialog.setWindowTitle(tr("Search index"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(kShowAfterMs);
    dialog.setAutoClose(true);
    database.buildTextIndex([&dialog](int done, int total) {
        dialog.setMaximum(total);
        dialog.setValue(done);
    });
    dialog.setValue(dialog.maximum());
}
