// A save dialog of a scene proposes a name its selected filter accepts.
#include "FileDialogScenes.h"

#include "widgets/FileDialogRunner.h"

#include <QFileDialog>

#include <gtest/gtest.h>

#include <memory>

// Each row pairs a proposed path with a filter list and says whether the check refuses it. The
// first filter is the selected one: Report.html is refused under "PDF (*.pdf);;HTML (*.html)" yet
// passes with the two swapped, and a later "All files (*)" does not rescue it. An empty filter, a
// path with no file name and an open dialog are not refused.
TEST(SaveDialogs, ProposedNameMustPassTheSelectedFilter) {
    const struct {
        FileDialogRequest::Kind kind;
        const char* path;
        const char* filter;
        bool refused;
    } cases[] = {
        {FileDialogRequest::SaveFile, "/usr/share/Report.html",
         "PDF files (*.pdf *.PDF);;All files (*)", true},
        {FileDialogRequest::SaveFile, "/usr/share/Report.html", "(*.html)", false},
        {FileDialogRequest::SaveFile, "/usr/share/sample-ad", "(*.html)", true},
        {FileDialogRequest::SaveFile, "/usr/share/Report.html", "HTML (*.html);;PDF (*.pdf)",
         false},
        {FileDialogRequest::SaveFile, "/usr/share/Report.html", "PDF (*.pdf);;HTML (*.html)", true},
        {FileDialogRequest::SaveFile, "/usr/share/Report.htm", "*.html *.htm", false},
        {FileDialogRequest::SaveFile, "/usr/share/Report.html.pdf", "(*.html)", true},
        {FileDialogRequest::SaveFile, "/usr/share/Report.html", "", false},
        {FileDialogRequest::SaveFile, "/usr/share/", "(*.html)", false},
        {FileDialogRequest::OpenFile, "/usr/share/Report.html", "(*.pdf)", false},
    };
    for (const auto& c : cases) {
        // The rows share the same expectations, so the trace tells which one failed.
        SCOPED_TRACE(std::string(c.path) + " under " + c.filter);
        FileDialogRequest request;
        request.kind = c.kind;
        request.caption = QStringLiteral("Save the report");
        request.path = QString::fromLatin1(c.path);
        request.filter = QString::fromLatin1(c.filter);
        const std::unique_ptr<QFileDialog> dialog = makeFileDialog(request);
        // Qt's own widget dialog keeps the result independent of the platform's.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        const QString refused = refusedProposedName(*dialog);
        EXPECT_EQ(!refused.isEmpty(), c.refused) << refused.toStdString();
        // A refusal must also carry the caption, which tells the dialogs apart.
        if (c.refused)
            EXPECT_NE(refused.indexOf(QStringLiteral("Save the report")), -1);
    }
}
