// The engine's counted text and its small holders of names, bytes and
// references.
#include <gtest/gtest.h>

#include <string>

#include "engine/main/containers/KyByteBuffer.h"
#include "engine/main/object/KyNamedObject.h"
#include "engine/main/object/KyReferenceQuad.h"
#include "engine/main/system/KyString.h"

namespace {

// Pins down when text and byte buffers are shared, reused or replaced, mostly by comparing
// addresses and reference counts and not just contents. Equal handles mean one buffer, and a count
// shows when a holder has let go. The tests share no state, so each can run alone.
TEST(KyString, BuffersComeInFixedStepsThenFitTheText) {
    struct Row {
        uint32_t length;
        uint32_t size;
    };
    // In these rows the buffer has to hold the text and 14 bytes more. 18 + 14 = 32 just fits the
    // first step and 19 + 14 = 33 goes on to 64; 241 + 14 = 255 fits and 242 + 14 = 256 goes to
    // 512. Past 1024 the size is exact: 5000 gives 5014.
    const Row rows[] = {{0, 32}, {1, 32}, {18, 32}, {19, 64}, {200, 255}, {241, 255},
                        {242, 512}, {1010, 1024}, {1011, 1025}, {5000, 5014}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        EXPECT_EQ(KyString::GetBufferSize(row.length), row.size);
    }
}

TEST(KyString, CopiesShareUntilOneChanges) {
    KyString a("Shader");
    KyString b;
    b = a;
    EXPECT_EQ(a.GetHandle(), b.GetHandle());
    EXPECT_EQ(a.GetReferenceCount(), 2u);
    // Changing shared text must first split it off, or a would turn lower case too.
    b.ToLower();
    EXPECT_STREQ(a.GetText(), "Shader");
    EXPECT_STREQ(b.GetText(), "shader");
    EXPECT_EQ(a.GetReferenceCount(), 1u);

    // Assigning text into an unshared buffer that is large enough keeps it.
    const char* handle = b.GetHandle();
    b = "vs";
    EXPECT_EQ(b.GetHandle(), handle);
    EXPECT_EQ(b.Length(), 2u);
    // Construction from another string makes a separate buffer, unlike the assignment above.
    KyString copy(a);
    EXPECT_NE(copy.GetHandle(), a.GetHandle());
    EXPECT_EQ(copy, "Shader");
}

TEST(KyString, NullSortsBeforeTextAndZeroTextsConvert) {
    const KyString null;
    const KyString text("abc");
    EXPECT_TRUE(null.IsEmpty());
    // A null string compares as an empty one, so the result is the difference of the first
    // characters, 0 - 'a'.
    EXPECT_EQ(null.Compare("abc"), -'a');
    EXPECT_EQ(text.Compare(nullptr), 'a');
    EXPECT_EQ(null.Compare(nullptr), 0);
    EXPECT_EQ(text.CompareNoCase("ABC"), 0);

    struct Row {
        const char* text;
        bool converts;
        float number;
    };
    const Row rows[] = {{"2.5", true, 2.5f}, {"0", true, 0.0f}, {"-0.0", true, 0.0f},
                        {"abc", false, 0.0f}, {"", false, 0.0f}, {"12 apples", true, 12.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Starts at -1 to show that a failed conversion still writes zero, which makes the
        // returned flag the sole way to tell "abc" from "0".
        float value = -1.0f;
        EXPECT_EQ(KyString(row.text).ToFloat(value), row.converts);
        EXPECT_EQ(value, row.number);
        int32_t integer = -1;
        EXPECT_EQ(KyString(row.text).ToInt(integer), row.converts);
        EXPECT_EQ(integer, static_cast<int32_t>(row.number));
    }
}

TEST(KyString, FindsCutsAndGrows) {
    KyString text("float4 Main");
    EXPECT_EQ(text.Find("Main"), 7);
    EXPECT_EQ(text.Find(""), KyString::kNotFound);
    EXPECT_EQ(KyString().Find("a"), KyString::kNotFound);
    EXPECT_STREQ(text.GetSubstring(0, 6).GetText(), "float4");
    // Both give a string without a buffer, not an empty text. The text has 11 characters, so 12
    // lies past its end.
    EXPECT_EQ(text.GetSubstring(6, 6).GetHandle(), nullptr);
    EXPECT_EQ(text.GetSubstring(3, 12).GetHandle(), nullptr);

    KyString shared = text;
    ASSERT_TRUE(text.Concatenate(text));
    EXPECT_STREQ(text.GetText(), "float4 Mainfloat4 Main");
    EXPECT_STREQ(shared.GetText(), "float4 Main");
    // The argument points into the string's own buffer, at the space before Main, so growing must
    // not lose the source before it is copied.
    ASSERT_TRUE(shared.Concatenate(shared.GetText() + 6));
    EXPECT_STREQ(shared.GetText(), "float4 Main Main");

    KyString formatted;
    // 300 + 1 + 2 characters make 303; with 14 more that is 317, which lands in the 512 step.
    ASSERT_TRUE(formatted.Format("%s-%d", std::string(300, 'x').c_str(), 42));
    EXPECT_EQ(formatted.Length(), 303u);
    EXPECT_EQ(formatted.GetCapacity() + 13, 512u);
    EXPECT_EQ(KyString(int32_t{-17}), "-17");
}

TEST(KyValueHolders, NamesBytesAndReferencesAreOwned) {
    KyNamedObject named("Cache");
    EXPECT_STREQ(named.GetName(), "Cache");
    named.SetName("");
    EXPECT_EQ(named.GetName(), nullptr);

    KyByteBuffer buffer;
    const std::string ones(32, '\1');
    ASSERT_TRUE(buffer.SetData(32, ones.data()));
    uint8_t* block = buffer.GetData();
    const std::string nines(16, '\x09');
    // The smaller data fits the 32-byte block, so the block stays and bytes from 16 on keep their
    // old value.
    ASSERT_TRUE(buffer.SetData(16, nines.data()));
    EXPECT_EQ(buffer.GetData(), block);
    EXPECT_EQ(buffer.GetCapacity(), 32u);
    EXPECT_EQ(block[15], 9);
    EXPECT_EQ(block[16], 1);

    KyPointer<KyNamedObject> kept = new KyNamedObject("kept");
    {
        // Two of the four slots hold the object, so its count goes from 1 to 3 and falls back when
        // the quad goes.
        KyPointer<KyReferenceQuad> quad = new KyReferenceQuad(kept, nullptr, kept, nullptr);
        EXPECT_EQ(kept->GetRefCount(), 3u);
        EXPECT_EQ(quad->GetAt(2), kept.Get());
        EXPECT_EQ(quad->GetAt(4), nullptr);
        EXPECT_FALSE(quad->GetName().Exists());
    }
    EXPECT_EQ(kept->GetRefCount(), 1u);

    KyOwnedBuffer<float> owned(static_cast<float*>(tov::Malloc(4 * sizeof(float))));
    owned.Release();
    EXPECT_EQ(owned.Get(), nullptr);
}

}  // namespace
