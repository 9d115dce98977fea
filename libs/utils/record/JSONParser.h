// Tokenizer of the JSON form of the typed record. It accepts a little more
// than JSON: comments of both kinds between tokens, and adjacent quoted
// strings joined into one.
#pragma once

#include "utils/parse/UAbstractParser.h"

#include <cstdint>
#include <istream>

enum class JSON_Token : int32_t {
    object_start = 0,
    object_end = 1,
    array_start = 2,
    array_end = 3,
    comma = 4,
    colon = 5,
    true_word = 6,
    false_word = 7,
    null_word = 8,
    string = 9,
    whole_number = 10,
    real_number = 11,
};

class JSONParser : public UAbstractParser<JSON_Token> {
  public:
    // Throws std::runtime_error("invalid stream") for a failed stream.
    explicit JSONParser(std::istream& input);
    bool read_token(Token& token) override;
};
