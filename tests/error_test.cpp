// The errors the libraries throw: one message built one way from a subject and a reason, and
// the context a caller adds on the way out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/error.h"

namespace {

using shufadd::input_error;
using shufadd::work_error;

TEST(Error, AMessageIsSubjectAndReason) {
    struct message_case {
        std::function<void(work_error&)> change;  // what a caller does to it
        std::string subject, reason;              // the error before
        std::string message;                      // its message after
    };
    // An empty subject drops its colon. named_by puts the option before the subject with a space,
    // or makes it the subject if there was none. within adds its context in front unless the
    // subject already is that context or continues it with a colon: "rows.csv:3" stays as it is
    // within "rows.csv", while "a.json" within "a" becomes "a: a.json", because a shared prefix
    // alone does not count.
    const message_case cases[] = {
        {[](work_error&) {}, "a.json", "cannot read: No such file or directory",
         "a.json: cannot read: No such file or directory"},
        {[](work_error&) {}, "", "it holds no seeds", "it holds no seeds"},
        {[](work_error& e) { e.named_by("--json"); }, "out", "cannot write: Is a directory",
         "--json out: cannot write: Is a directory"},
        {[](work_error& e) { e.named_by("--json"); }, "", "an empty path", "--json: an empty path"},
        {[](work_error& e) { e.within("ck.json"); }, "", "its range is empty", "ck.json: its range is empty"},
        {[](work_error& e) { e.within("ck.json"); }, "--svg a\\x00b", "holds a NUL character",
         "ck.json: --svg a\\x00b: holds a NUL character"},
        {[](work_error& e) { e.within("a.json"); }, "a.json", "cannot read: Is a directory",
         "a.json: cannot read: Is a directory"},
        {[](work_error& e) { e.within("rows.csv"); }, "rows.csv:3", "\"x\" is not SEED,LINE",
         "rows.csv:3: \"x\" is not SEED,LINE"},
        {[](work_error& e) { e.within("a"); }, "a.json", "is empty", "a: a.json: is empty"},
        {[](work_error& e) { e.add_note("resume with: shufadd sweep --resume ck.json"); }, "l.csv",
         "cannot write: File too large",
         "l.csv: cannot write: File too large; resume with: shufadd sweep --resume ck.json"},
    };
    for (const auto& c : cases) {
        work_error e(c.subject, c.reason);
        // The change comes after construction, so what() has to reflect the altered parts and not
        // a message fixed by the constructor.
        c.change(e);
        EXPECT_EQ(std::string(e.what()), c.message) << c.subject << " " << c.reason;
    }
}

TEST(Error, ContextAddedOnTheWayOutKeepsTheKind) {
    try {
        try {
            throw input_error("--checkpoint", "already exists");
        } catch (shufadd::error& e) {
            e.add_note("remove it to start afresh");
            // A bare throw passes on the same object with its own type. Writing "throw e" would
            // throw a copy typed as the base error, and neither handler below would catch it.
            throw;
        }
    } catch (const work_error&) {
        ADD_FAILURE() << "an input_error became a work_error";
    } catch (const input_error& e) {
        EXPECT_EQ(e.subject(), "--checkpoint");
        // The note joins the reason after "; " and leaves the subject alone, so callers can still
        // read the two separately.
        EXPECT_EQ(e.reason(), "already exists; remove it to start afresh");
    }
}

}  // namespace
