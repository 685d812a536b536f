/*
 * Screens a server answer's size and bracket nesting in one pass before Boost's JSON reader sees
 * it, so the parser never gets an oversized or deeply nested text; ParseJsonAnswer turns each
 * refusal or parse error into error records and a false result.
 */
#include "JsonAnswer.h"

#include "Log.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace Tembrix {
namespace UpdateManager {
namespace trivial = boost::log::trivial;

AnswerShape CheckAnswerShape(const std::string& text)
{
    if (text.size() > kMaxAnswerBytes)
        return AnswerShape::TooLarge;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // One scan with a string flag: a quote opens or closes a string, and a backslash inside one
    // escapes the next character, so in "x\"[" the bracket stays inside the string and is not
    // counted.
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            // Refused at the first opener past the limit: with a limit of 16, the seventeenth
            // unclosed bracket returns TooDeep without reading further.
            if (++depth > kMaxAnswerDepth)
                return AnswerShape::TooDeep;
        }
        else if ((c == '}' || c == ']') && depth > 0)
            --depth;
    }
    return AnswerShape::Acceptable;
}

bool ParseJsonAnswer(const std::string& text, boost::property_tree::ptree& tree)
{
    switch (CheckAnswerShape(text))
    {
    case AnswerShape::TooLarge:
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Answer refused: " << text.size() << " bytes, more than " << kMaxAnswerBytes;
        return false;
    case AnswerShape::TooDeep:
        BOOST_LOG_SEV(internet::get(), trivial::error)
            << "Answer refused: nested deeper than " << kMaxAnswerDepth << " levels";
        return false;
    case AnswerShape::Acceptable:
        break;
    }
    try
    {
        std::istringstream in(text);
        // read_json reports malformed input by throwing, which the handler below turns into a
        // false result.
        boost::property_tree::read_json(in, tree);
        return true;
    }
    catch (const boost::property_tree::json_parser_error& e)
    {
        BOOST_LOG_SEV(internet::get(), trivial::error) << "Invalid json format Response";
        BOOST_LOG_SEV(internet::get(), trivial::error) << "Error: " << LogField(e.message());
        return false;
    }
}
}  // namespace UpdateManager
}  // namespace Tembrix
