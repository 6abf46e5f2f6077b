#pragma once
// A name from outside (a path, a file's name) quoted in a message the program builds. Such a
// message goes two ways: to standard error, where each name is printed as it is, and to the
// window, where each is drawn as one unit that keeps the sentence around it in order and
// whose own characters cannot act on the drawing. So a name is marked where it is quoted,
// and each way reads the marks: loggedText here, the window through forEachPart.

#include <functional>
#include <string>
#include <string_view>

namespace vantelo
{
/** name marked as quoted, to be put into a message. */
std::string quotedName (const std::string& name);

/** message with each quoted name as it is: the text of a line on standard error. */
std::string loggedText (const std::string& message);

/** Hands the message's parts to take in order: the program's own text (name false) and each
    quoted name as it is (name true). A mark without its end is taken as text. */
void forEachPart (std::string_view message, const std::function<void (std::string_view part, bool name)>& take);
} // namespace vantelo
