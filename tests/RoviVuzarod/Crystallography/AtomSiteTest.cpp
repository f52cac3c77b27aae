/*
 * Checks how an atom site turns a label such as "Fe12" into an element and a 16-bit index, and
 * which values its setters refuse. The refusal tests first give the site a valid state, provoke
 * the exception, then read the state back, because a refused call must leave the site as it was. A
 * label that does not have the expected form is ignored without an exception, while a well-formed
 * label with an unknown element or too large an index throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "RoviVuzarod/Crystallography/AtomSite.hpp"
#include "System/ExceptionServices/ArgumentOutOfRangeException.hpp"
#include "System/ExceptionServices/InvalidOperationException.hpp"
#include "System/ExceptionServices/MemberAccessException.hpp"

namespace {

using RoviVuzarod::Crystallography::AtomSite;
using namespace System::ExceptionServices;

// An exception of another type is not caught here and reaches the test framework, which reports it
// as a failure. FAIL() returns from this helper only, so the calling test goes on with its next
// check.
template <typename Exception, typename Action>
void expectThrowWith(Action action, const std::string& className, const std::string& methodName,
                     const std::string& message) {
    try {
        action();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getClassName(), className);
        EXPECT_EQ(e.getMethodName(), methodName);
        EXPECT_EQ(e.getMessage(), message);
    }
}

const std::string atomSiteClass = "class RoviVuzarod::Crystallography::AtomSite";

TEST(AtomSite, Defaults) {
    const AtomSite site;
    EXPECT_EQ(site.getAtomicNumber().getValue(), 0);
    EXPECT_EQ(site.getFormalCharge(), 0);
    EXPECT_EQ(site.getSiteLabelIndex(), 0);
    EXPECT_EQ(site.getSiteOccupancy(), 1.0);
    EXPECT_EQ(site.getPosition(), AtomSite::Vector());
}

TEST(AtomSite, LabelSetsElementAndIndex) {
    AtomSite site;
    site.setSiteLabel("Fe12");
    EXPECT_EQ(site.getAtomicNumber().getValue(), 26);
    EXPECT_EQ(site.getSiteLabelIndex(), 12);
    // The label is put together again from element and index, so the text that was set is not
    // necessarily the text that comes back.
    EXPECT_EQ(site.siteLabel(), "Fe12");
    site.setSiteLabel("D3");  // deuterium is hydrogen
    EXPECT_EQ(site.siteLabel(), "H3");
    site.setSiteLabel("O65535");
    EXPECT_EQ(site.getSiteLabelIndex(), 65535);
}

TEST(AtomSite, NonMatchingLabelChangesNothing) {
    // Symbol and index must fill the whole text: "Fe" has no index, "Fe1a" has a trailing letter
    // and "Fe 1" a gap. Starting from O2 makes a partly applied label visible.
    for (const char* text : {"Fe", "Fe1a", "12", "", "Fe 1", "1Fe", "Fe-1", "Fé1"}) {
        AtomSite site;
        site.setSiteLabel("O2");
        site.setSiteLabel(text);
        EXPECT_EQ(site.siteLabel(), "O2") << text;
    }
}

TEST(AtomSite, UnknownSymbolInLabelThrowsAndKeepsSite) {
    AtomSite site;
    site.setSiteLabel("O2");
    EXPECT_THROW(site.setSiteLabel("Xx1"), ArgumentOutOfRangeException);
    EXPECT_EQ(site.siteLabel(), "O2");
}

// The index field is 16 bits wide: a larger number is refused, never truncated (65536 would become 0).
TEST(AtomSite, LabelIndexBeyond16BitsIsRefused) {
    // Cut to 16 bits, 131073 would become 1 (131073 - 2 * 65536). The last number does not even
    // fit 64 bits, so the conversion from text has to cope with overflow as well.
    for (const char* text : {"O65536", "O131073", "O99999999999999999999"}) {
        AtomSite site;
        site.setSiteLabel("Fe1");
        expectThrowWith<ArgumentOutOfRangeException>([&] { site.setSiteLabel(text); }, atomSiteClass, "setSiteLabel",
                                                     "Site label index is too large.");
        EXPECT_EQ(site.siteLabel(), "Fe1") << text;
    }
}

TEST(AtomSite, LabelWithoutIndexThrows) {
    AtomSite site;
    // Setting the element alone leaves the index at 0, which stands for "no index" and cannot be
    // written as a label.
    site.setAtomicNumber(8);
    expectThrowWith<InvalidOperationException>([&] { (void)site.siteLabel(); }, atomSiteClass, "siteLabel",
                                               "Site index is zero.");
}

TEST(AtomSite, MultiplicityMustBeSet) {
    AtomSite site;
    expectThrowWith<MemberAccessException>([&] { (void)site.siteMultiplicity(); }, atomSiteClass, "siteMultiplicity",
                                           "Site multiplicity is invalid.");
    expectThrowWith<ArgumentOutOfRangeException>([&] { site.setSiteMultiplicity(0); }, atomSiteClass,
                                                 "setSiteMultiplicity", "Site multiplicity is zero.");
    site.setSiteMultiplicity(65535);
    EXPECT_EQ(site.siteMultiplicity(), 65535);
    // The refused zero must not overwrite the stored 65535, the largest 16-bit value.
    EXPECT_THROW(site.setSiteMultiplicity(0), ArgumentOutOfRangeException);
    EXPECT_EQ(site.siteMultiplicity(), 65535);
}

TEST(AtomSite, OccupancyRejectsNegativeOnly) {
    AtomSite site;
    // There is no upper limit at 1, and the lower limit has no tolerance: even -1e-12 is refused.
    site.setSiteOccupancy(1.5);
    EXPECT_EQ(site.getSiteOccupancy(), 1.5);
    site.setSiteOccupancy(0.0);
    EXPECT_EQ(site.getSiteOccupancy(), 0.0);
    expectThrowWith<ArgumentOutOfRangeException>([&] { site.setSiteOccupancy(-1e-12); }, atomSiteClass,
                                                 "setSiteOccupancy", "Site occupancy is negative.");
    EXPECT_EQ(site.getSiteOccupancy(), 0.0);
}

}  // namespace
