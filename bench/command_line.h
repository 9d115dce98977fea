// The command-line reader of the bench programs: options that take one value
// (given once; a value may not be empty, except a password's), switches,
// options that may be repeated, and the positional words.
#pragma once

#include <string>
#include <vector>

namespace benchcli {

// The text with every occurrence of the password replaced by "***"; the
// text unchanged for an empty password.
std::string MaskPassword(std::string inText, const std::string& inPassword);

class CommandLine {
  public:
    // --name VALUE, at most once, VALUE not empty.
    void Value(const std::string& inName, std::string& outValue);
    // --name VALUE, at most once, VALUE may be empty; outGiven says whether
    // it was given.
    void Password(const std::string& inName, std::string& outValue, bool& outGiven);
    // --name alone sets outFlag to inSetTo.
    void Switch(const std::string& inName, bool& outFlag, bool inSetTo = true);
    // --name VALUE, any number of times, each VALUE not empty.
    void Repeated(const std::string& inName, std::vector<std::string>& outValues);

    // Reads argv[1..]; false, with the reason, for an unknown option (the
    // word itself is not named: it may be a mistyped password) or a value
    // missing, empty or given twice. The reader may be used once.
    bool Read(int argc, char** argv, std::vector<std::string>& outPositional, std::string& outWhy);

  private:
    enum class Kind { kValue, kPassword, kSwitch, kRepeated };
    struct Option {
        std::string name;
        Kind kind;
        std::string* value = nullptr;
        bool* flag = nullptr;
        bool setTo = true;
        std::vector<std::string>* values = nullptr;
        bool seen = false;
    };
    std::vector<Option> mOptions;
};

} // namespace benchcli
