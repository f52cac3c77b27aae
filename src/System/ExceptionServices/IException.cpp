/*
 * Builds the exception report, each line ending in a newline.
 */
#include "System/ExceptionServices/IException.hpp"

namespace System::ExceptionServices {

std::string IException::buildReport(const std::string& ownTypeName, const char* message) const {
    std::string text = ownTypeName;
    text += '\n';
    // Exceptions from static functions carry no class name, so their report omits this line.
    if (!className.empty()) {
        text += "Class name : ";
        text += className;
        text += '\n';
    }
    text += "Method name: ";
    text += methodName;
    text += '\n';
    text += "Message    : ";
    // Null means no message; an empty message stays empty.
    text += message != nullptr ? message : "Unknown exception";
    text += '\n';
    return text;
}

}  // namespace System::ExceptionServices
