/*
 * Checks the report text, copying and catch behaviour shared by a family of exceptions, and the
 * type names those reports are built from. An exception is made either from a type and a method
 * name or from a method name alone, and the report drops its class line in the second form. Sample
 * types supply names with template arguments and both class keywords.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "System/ExceptionServices/ApplicationException.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"
#include "System/ExceptionServices/TypeName.hpp"
#include "System/IO/DirectoryNotFoundException.hpp"
#include "System/IO/FileNotFoundException.hpp"
#include "System/IO/FileStream.hpp"
#include "System/IO/InvalidFileException.hpp"

namespace Sample {
template <typename T, int N>
class Holder {};
struct DynamicAtom {};
class Tag {};
}  // namespace Sample

namespace {

using namespace System::ExceptionServices;
using namespace System::IO;

// The report starts with the exception's own type and ends with a newline, while what() returns
// the message alone.
TEST(ExceptionFamily, ReportWithClassName) {
    const FileNotFoundException e(typeid(FileStream), "constructor", "Could not find the file of \"/a/b.cif\".");
    EXPECT_EQ(e.toString(),
              "class System::IO::FileNotFoundException\n"
              "Class name : class System::IO::FileStream\n"
              "Method name: constructor\n"
              "Message    : Could not find the file of \"/a/b.cif\".\n");
    EXPECT_STREQ(e.what(), "Could not find the file of \"/a/b.cif\".");
}

// An empty message given on purpose is kept; the default text applies only when the argument is
// left out.
TEST(ExceptionFamily, StaticFormHasNoClassLineAndEmptyMessageStaysEmpty) {
    const IOException e("System::IO::File::createFile", "");
    EXPECT_EQ(e.toString(),
              "class System::IO::IOException\n"
              "Method name: System::IO::File::createFile\n"
              "Message    : \n");
    EXPECT_EQ(e.getMessage(), "");
    EXPECT_EQ(e.getClassName(), "");
}

TEST(ExceptionFamily, MissingMessageIsUnknown) {
    const MemberAccessException e(typeid(Sample::Tag), "getMultiplicity");
    EXPECT_EQ(e.getMessage(), "Unknown exception");
    EXPECT_NE(e.toString().find("Message    : Unknown exception\n"), std::string::npos);
}

TEST(ExceptionFamily, CopyReportsTheSame) {
    try {
        throw ApplicationException(typeid(Sample::Tag), "identify", "Failed.");
    } catch (const IException& caught) {
        // The reference cast throws if the caught object is not an ApplicationException, so the
        // test also shows that catching through the base keeps the full type.
        const auto& original = dynamic_cast<const ApplicationException&>(caught);
        const ApplicationException copy = original;
        EXPECT_EQ(copy.toString(), caught.toString());
    }
}

// A handler matches only through a public, unambiguous base, so these checks guard the hierarchy
// on two sides: the family's own bases and the matching standard ones. Callers may catch either.
TEST(ExceptionFamily, HandlersOfEveryBaseCatch) {
    const auto throwArg = [] { throw ArgumentOutOfRangeException("f", "m."); };
    EXPECT_THROW(throwArg(), OutOfRangeException);
    EXPECT_THROW(throwArg(), IException);
    EXPECT_THROW(throwArg(), std::out_of_range);
    const auto throwFile = [] { throw InvalidFileException("f", "m."); };
    EXPECT_THROW(throwFile(), IOException);
    EXPECT_THROW(throwFile(), RuntimeException);
    EXPECT_THROW(throwFile(), IException);
    EXPECT_THROW(throwFile(), std::runtime_error);
    const auto throwOp = [] { throw InvalidOperationException("f", "m."); };
    EXPECT_THROW(throwOp(), LogicException);
    EXPECT_THROW(throwOp(), std::logic_error);
    const auto throwDir = [] { throw DirectoryNotFoundException("f", "m."); };
    EXPECT_THROW(throwDir(), IOException);
}

TEST(ExceptionFamily, TypeNameTexts) {
    EXPECT_EQ(getTypeName<ArgumentOutOfRangeException>(),
              "class System::ExceptionServices::ArgumentOutOfRangeException");
    // The extra parentheses keep the comma between template arguments from splitting the macro's
    // arguments. In the expected text that comma has no space after it, class arguments carry
    // their keyword, and built-in types such as double do not.
    EXPECT_EQ((getTypeName<Sample::Holder<double, 3>>()), "class Sample::Holder<double,3>");
    EXPECT_EQ((getTypeName<Sample::Holder<Sample::Tag, 0>>()), "class Sample::Holder<class Sample::Tag,0>");
    EXPECT_EQ(getTypeName<Sample::DynamicAtom>(), "struct Sample::DynamicAtom");
}

}  // namespace
