/*
 * Fills a program's own variables from its command line. Each option is first registered with a
 * pointer to the caller's variable, and Read then matches the words against that list and writes
 * through the pointers. Those variables must therefore outlive the call to Read. Values are stored
 * as they are met, so a failed Read may leave earlier ones already changed.
 */
#include "command_line.h"

namespace benchcli {

std::string MaskPassword(std::string inText, const std::string& inPassword) {
    if (inPassword.empty())
        return inText;
    // The search resumes after the three stars, so a password of "*" cannot match its own
    // replacement and loop forever.
    for (size_t at = inText.find(inPassword); at != std::string::npos;
         at = inText.find(inPassword, at + 3))
        inText.replace(at, inPassword.size(), "***");
    return inText;
}

void CommandLine::Value(const std::string& inName, std::string& outValue) {
    Option option{inName, Kind::kValue};
    option.value = &outValue;
    mOptions.push_back(option);
}

void CommandLine::Password(const std::string& inName, std::string& outValue, bool& outGiven) {
    Option option{inName, Kind::kPassword};
    option.value = &outValue;
    option.flag = &outGiven;
    mOptions.push_back(option);
}

void CommandLine::Switch(const std::string& inName, bool& outFlag, bool inSetTo) {
    Option option{inName, Kind::kSwitch};
    option.flag = &outFlag;
    option.setTo = inSetTo;
    mOptions.push_back(option);
}

void CommandLine::Repeated(const std::string& inName, std::vector<std::string>& outValues) {
    Option option{inName, Kind::kRepeated};
    option.values = &outValues;
    mOptions.push_back(option);
}

bool CommandLine::Read(int argc, char** argv, std::vector<std::string>& outPositional,
                       std::string& outWhy) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        Option* option = nullptr;
        // The loop runs to the end, so of two options with the same name the later one is used.
        for (Option& candidate : mOptions)
            if (candidate.name == word)
                option = &candidate;
        if (option == nullptr) {
            // A lone "-" counts as positional, while "-5" is refused as an unknown option.
            if (word.size() > 1 && word[0] == '-') {
                outWhy = "unknown option";
                return false;
            }
            outPositional.push_back(word);
            continue;
        }
        if (option->kind == Kind::kSwitch) {
            *option->flag = option->setTo;
            continue;
        }
        const bool once = option->kind != Kind::kRepeated;
        if (i + 1 >= argc || (once && option->seen)) {
            outWhy = word + " needs one value, given once";
            return false;
        }
        option->seen = true;
        // The next word is taken whatever it looks like, even one starting with a dash.
        const std::string value = argv[++i];
        if (value.empty() && option->kind != Kind::kPassword) {
            outWhy = word + " needs a value";
            return false;
        }
        switch (option->kind) {
        case Kind::kValue:
            *option->value = value;
            break;
        case Kind::kPassword:
            *option->value = value;
            *option->flag = true;
            break;
        default:
            option->values->push_back(value);
            break;
        }
    }
    return true;
}

} // namespace benchcli
