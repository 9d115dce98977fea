// The lookup view's drops: ticket files and ticket data dropped on the view
// are read after the drop has returned, through the event loop; dropped
// data above 16 MiB is refused.
#include "ticketEditor/LookupView.h"

#include "ticketEditor/LookupViewSupport.h"
#include "ticketHandling/TicketFiles.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/UstringQt.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <sstream>

namespace {

using namespace lookupview;

const char kTicketMime[] = "application/ts-ticket";

} // namespace

void LookupView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || data->hasFormat(kTicketMime))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void LookupView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : data->urls())
            paths << url.toLocalFile();
        emit dropUrlsSignal(paths);
        event->acceptProposedAction();
    } else if (data && data->hasFormat(kTicketMime)) {
        emit dropTSTicketsSignal(data->data(kTicketMime));
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void LookupView::deferredUrlsDrop(QStringList paths) {
    ViewCall call(*this);
    QStringList tickets;
    for (const QString& path : paths) {
        // The kind comes from the name without the blanks at its end; the
        // file is still read by its whole name.
        const ustring type = UFileSpecCore(toUstring(path)).type_extension();
        if (type == "xml" || type == "tsticket" || type == "tic")
            tickets << path;
    }
    loadTicketFiles(tickets);
}

void LookupView::deferredTSTicketsDrop(QByteArray data) {
    ViewCall call(*this);
    if (static_cast<uint64_t>(data.size()) > kMaxTicketBytes) {
        showProblems({lookupQ("The dropped ticket data is larger than %2.")
                          .replace("%2", bytesLimitText())});
        return;
    }
    umessage record;
    try {
        std::istringstream input(
            std::string(data.constData(), static_cast<std::size_t>(data.size())), std::ios::binary);
        if (!record.read_binary(input))
            return;
        std::vector<std::shared_ptr<umessage>> records;
        uint64_t count = 0;
        if (record.contains("list", umessage_details::type_message, 0) &&
            record.value_count("list", count)) {
            for (uint64_t i = 0; i < count; ++i) {
                auto ticket = std::make_shared<umessage>();
                if (record.get_message_at("list", i, *ticket))
                    records.push_back(ticket);
            }
        } else {
            records.push_back(std::make_shared<umessage>(std::move(record)));
        }
        // As with files: only well-formed tickets are merged, the others
        // are named by their place in the dropped data.
        std::vector<WTicketT> tickets;
        QStringList problems;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (MakeTicketWellFormed(records[i].get()))
                tickets.emplace_back(records[i]);
            else
                problems << lookupQ("Ticket %1 of the dropped data is not a ticket.")
                                .replace("%1", QString::number(i + 1));
        }
        askReplaceOrAppend(tickets, problems);
    } catch (const std::exception& error) {
        showProblems({notTicketDataText(), QString(), QString::fromUtf8(error.what())});
    }
}
