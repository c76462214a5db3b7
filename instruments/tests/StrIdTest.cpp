/*
 * Tests the 40-byte identifier storage through InstrumentId and a second kind declared here. The
 * static assertions fix the layout and the separation of kinds at compile time. The run-time tests
 * compare the whole storage and not just the visible text, since comparison and map lookup also
 * depend on the zeros behind the terminator.
 */
#include <Voicebook/InstrumentId.h>

#include <KorvTest/TraceCapture.h>

#include <QMap>

#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <type_traits>

using Basalt::Trace;
using Voicebook::InstrumentId;
using Voicebook::StrId;

namespace {

// A second kind, declared the way other libraries declare theirs.
class OtherId : public Voicebook::StrIdT<OtherId>
{
public:
    using StrIdT::StrIdT;
};

// The explicit size makes the array take in the zeros too, so characters left behind the
// terminator show up in a comparison.
QByteArray allBytes(const StrId& id)
{
    return QByteArray(id.c_str(), StrId::capacity);
}

// Expects at most 40 bytes of text; an empty text gives 40 zeros.
QByteArray zeroPadded(const QByteArray& text)
{
    return text + QByteArray(StrId::capacity - text.size(), '\0');
}

} // namespace

static_assert(sizeof(InstrumentId) == 40 && sizeof(OtherId) == 40);
// Trivially copyable means the 40 bytes may be copied as raw memory.
static_assert(std::is_trivially_copyable_v<InstrumentId> && std::is_standard_layout_v<InstrumentId>);
static_assert(!std::is_convertible_v<OtherId, InstrumentId> && !std::is_constructible_v<InstrumentId, OtherId>);
static_assert(!std::equality_comparable_with<InstrumentId, OtherId>);
// The base keeps its copy operations protected, so an identifier cannot be sliced down to a bare
// StrId.
static_assert(!std::is_copy_constructible_v<StrId> && !std::is_copy_assignable_v<StrId>);
static_assert(!std::is_convertible_v<const char*, InstrumentId>);

TEST(StrId, ValueInitialisedIsAllZero)
{
    const InstrumentId id{};
    EXPECT_TRUE(id.isEmpty());
    EXPECT_EQ(allBytes(id), QByteArray(40, '\0'));
}

TEST(StrId, ConstructionFromTextKeepsUpTo39Characters)
{
    const std::string text39(39, 'v');
    const std::string text40(40, 'v');
    struct Case
    {
        const char* name;
        InstrumentId id;
        QByteArray expected;
    };
    // The array constructor checks the size before it looks for a zero. "ab" with 38 zeros is 40
    // bytes long and ends up empty, although its characters would fit, while the 5-byte array is
    // cut to "ab".
    const Case cases[] = {
        {"short text", InstrumentId("violin"), "violin"},
        {"39 characters", InstrumentId(text39.c_str()), QByteArray(text39.c_str())},
        {"40 characters", InstrumentId(text40.c_str()), ""},
        {"null pointer", InstrumentId(static_cast<const char*>(nullptr)), ""},
        {"array up to its first zero", InstrumentId(QByteArray("ab\0cd", 5)), "ab"},
        {"39-byte array", InstrumentId(QByteArray(39, 'x')), QByteArray(39, 'x')},
        {"40-byte array", InstrumentId(QByteArray(40, 'x')), ""},
        {"40-byte array with an early zero", InstrumentId(QByteArray("ab") + QByteArray(38, '\0')), ""},
        {"empty array", InstrumentId(QByteArray()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allBytes(c.id), zeroPadded(c.expected));
        EXPECT_EQ(c.id.length(), c.expected.size());
        EXPECT_EQ(c.id.isEmpty(), c.expected.isEmpty());
    }
}

TEST(StrId, CopyDataZeroesBehindTheCharacters)
{
    // Starts with a longer text, so that characters of it not cleared by the copy would be seen
    // behind "cello".
    InstrumentId id("classical-guitar");
    id.copyData("cello and more", 5);
    EXPECT_EQ(allBytes(id), zeroPadded("cello"));

    const std::string text39(39, 'q');
    id.copyData(text39.c_str(), 39);
    EXPECT_EQ(allBytes(id), zeroPadded(QByteArray(text39.c_str())));
}

TEST(StrId, CopyDataStopsAtAZeroAmongTheBytes)
{
    // As a broken stream may hand them over: the characters end at the first zero.
    InstrumentId id;
    // Ten bytes are handed over: five letters, the zero and four more letters. Only the first five
    // may arrive, or the equality with a plainly built "piano" would fail.
    id.copyData("piano\0junk", 10);
    EXPECT_EQ(allBytes(id), zeroPadded("piano"));
    EXPECT_EQ(id, InstrumentId("piano"));
}

TEST(StrId, CopyDataOfTooManyBytesTracesAndEmpties)
{
    // Set up ahead of the call whose trace line it has to catch.
    KorvTest::TraceCapture capture;
    const std::string text40(40, 'q');
    InstrumentId id("violin");
    id.copyData(text40.c_str(), 40);
    // The old "violin" is gone as well, because copyData clears the storage before it checks the
    // count.
    EXPECT_EQ(allBytes(id), QByteArray(40, '\0'));
    EXPECT_TRUE(capture.contains(Trace::Error, "StrId::copyData # 40 bytes into an identifier with room for 39"))
        << capture.dump().constData();
}

TEST(StrId, ComparesAsUnsignedCString)
{
    // The two bytes of the last text start with 0xC3, which is 195 unsigned but negative as a
    // signed char; memcmp compares unsigned, so it sorts after "b" (98).
    const InstrumentId a("a"), ab("ab"), b("b"), high("\xC3\xA9"), empty;
    EXPECT_TRUE(empty < a);
    EXPECT_TRUE(a < ab);
    EXPECT_TRUE(ab < b);
    // A byte above 127 sorts after ASCII, as strcmp would have it.
    EXPECT_TRUE(b < high);
    EXPECT_EQ(InstrumentId("violin"), InstrumentId(QByteArray("violin")));
    EXPECT_NE(InstrumentId("violin"), InstrumentId("viola"));
}

TEST(StrId, CopiesAndMapKeysUseTheCharacters)
{
    InstrumentId target("classical-guitar");
    const InstrumentId source("viola");
    // The shorter text replaces the longer one together with its zeros, leaving nothing of
    // "classical-guitar" behind.
    target = source;
    EXPECT_EQ(allBytes(target), zeroPadded("viola"));

    QMap<InstrumentId, int> map;
    map.insert(InstrumentId("violin"), 1);
    map.insert(InstrumentId("cello"), 2);
    // An equal key built from a separate object replaces the value 1 with 3, so the map keeps two
    // entries.
    map.insert(InstrumentId("violin"), 3);
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(InstrumentId(QByteArray("violin"))), 3);
    EXPECT_EQ(map.firstKey(), InstrumentId("cello"));
}
