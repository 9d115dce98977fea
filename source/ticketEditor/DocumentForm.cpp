/*
 * Builds the form through a loader whose registry maps class names to widget factories, so the
 * registry is filled before the form resource is loaded. Separately, it supplies a grouping engine
 * that sorts ticket indices into groups by the style of each ticket's first destination.
 */
#include "ticketEditor/DocumentForm.h"

#include "ticketEditor/LookupView.h"
#include "ticketHandling/GroupingEngine.h"
#include "widgets/CustomWidgetLoader.h"

#include <map>
#include <string>

QWidget* loadDocumentForm(bool webView) {
    CustomWidgetLoader loader;
    auto plain = [](QWidget* parent, const QString& name) {
        auto* widget = new QWidget(parent);
        widget->setObjectName(name);
        return widget;
    };
    loader.registry["TSDocumentQt"] = plain;
    if (!webView)
        loader.registry["QWebEngineView"] = plain;
    loader.registry["LookupView"] = [](QWidget* parent, const QString& name) {
        auto* view = new LookupView(parent);
        view->setObjectName(name);
        return static_cast<QWidget*>(view);
    };
    return loadFormResource(loader, "TSDocument.ui");
}

namespace {

struct StyleGrouping : DestinationGroupingEngine {
    void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        groups.clear();
        std::map<std::string, std::size_t> index;
        for (int i = 0; i < static_cast<int>(tickets.size()); ++i) {
            const std::shared_ptr<umessage> d = tickets[std::size_t(i)].destination(0);
            // A ticket without a destination counts as having an empty style, so it still lands in
            // a group.
            const ustring style = d ? d->string_value("style") : ustring();
            // emplace keeps an existing entry, so groups.size() is stored only for a new style, as
            // the index of the group appended next. Styles A, B, A give {0, 2} and {1}.
            const auto found = index.emplace(style.c_str(), groups.size());
            if (found.second)
                groups.emplace_back();
            groups[found.first->second].push_back(i);
        }
    }
};

} // namespace

std::unique_ptr<DestinationGroupingEngine> makeStyleGrouping() {
    return std::make_unique<StyleGrouping>();
}
