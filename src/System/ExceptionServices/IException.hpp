// Interface part of every exception of the program: class name, method name and report text.
#pragma once

#include <string>

namespace System::ExceptionServices {

class IException {
public:
    virtual ~IException() = default;
    // The message, or "Unknown exception" when there is no message text.
    virtual std::string getMessage() const = 0;
    // Report text: type name, "Class name : ", "Method name: " and "Message    : " lines.
    virtual std::string toString() const = 0;

    const std::string& getClassName() const { return className; }
    const std::string& getMethodName() const { return methodName; }

protected:
    IException(std::string className, std::string methodName)
        : className(std::move(className)), methodName(std::move(methodName)) {}
    IException(const IException&) = default;
    IException& operator=(const IException&) = default;

    // Shared implementation of toString for every class of the family.
    std::string buildReport(const std::string& ownTypeName, const char* message) const;

    std::string className;
    std::string methodName;
};

}  // namespace System::ExceptionServices
