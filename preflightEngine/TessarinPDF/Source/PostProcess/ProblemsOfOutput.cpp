// Which problems of the check report belong to one output file.
#include "PostProcess/PostProcessState.h"

bool IsProblemOnOtherPage(int64_t inPageIndex, const umessage& inReport,
                          const umessage& inProblem) {
    if (inPageIndex < 0)
        return false;
    if (inProblem.what() == "PDFMultiPage")
        return true;
    if (!inProblem.contains("assoc", umessage_details::type_message, 0))
        return false;
    std::shared_ptr<umessage> item;
    for (uint64_t i = 0; inProblem.get_message_ptr("assoc", i, item); ++i) {
        int id = 0;
        if (!item || item->what() != "pageItem" ||
            !item->contains("id", umessage_details::type_int, 0) || !item->get_int("id", 0, id))
            return false;
        const int page = inReport.int_at_path_or(
            ustring::from_std_string("structure/pageItems[" + std::to_string(id) + "]/page"), -1);
        if (page < 0 || page == inPageIndex)
            return false;
    }
    return true;
}

std::shared_ptr<umessage> FindProblem(const umessage& inReport, const ustring& inKey) {
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; inReport.get_message_ptr("problems", i, problem); ++i)
        if (problem && problem->what() == inKey)
            return problem;
    return nullptr;
}
