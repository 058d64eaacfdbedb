// The value model: name hashing, interned keys, shared numbers and booleans,
// casts and the parent rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "JsonTestSupport.h"

using namespace jsontest;

TEST(HashString, IsFnv1OverSignExtendedBytes) {
    struct Case {
        std::string bytes;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0x811C9DC5u},    {"a", 0x050C5D7Eu},        {"b", 0x050C5D7Du},
        {"abc", 0x439C2F4Bu}, {"\xC3\xA9", 0x16769FFDu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tov::HashString(tov::utf8string(c.bytes.data(), c.bytes.size())), c.hash)
            << c.bytes;
    }
}

TEST(JSONKey, InterningSharesOneKeyUntilTheLastHolderLeaves) {
    size_t before = JSONKey::GetTableCount();
    {
        JSONKeyPtr a = Key("interned-once");
        JSONKeyPtr b = Key("interned-once");
        EXPECT_EQ(a.Get(), b.Get());
        EXPECT_EQ(a->GetRefCount(), 2);
        EXPECT_EQ(JSONKey::GetTableCount(), before + 1);
    }
    EXPECT_EQ(JSONKey::GetTableCount(), before);
    EXPECT_EQ(JSONKey::Find("interned-once", 13), nullptr);
    JSONKeyPtr again = Key("interned-once");
    EXPECT_EQ(again->GetRefCount(), 1);
}

// Keys come and go in every order, and texts of every length share the
// table's slots: each live text keeps finding its own key, and a released one
// is gone (removals move later entries back into the freed slots).
TEST(JSONKey, TheTableFindsEveryLiveKeyThroughRandomChurn) {
    const size_t before = JSONKey::GetTableCount();
    std::mt19937 random(2024);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back("churn-" + std::string(static_cast<size_t>(i % 23), 'x') +
                        std::to_string(i));
    }
    std::vector<JSONKeyPtr> held(texts.size());
    for (int step = 0; step < 40000; ++step) {
        const size_t i = random() % texts.size();
        if (held[i] == nullptr) {
            held[i] = Key(texts[i].c_str());
        } else {
            held[i] = nullptr;
        }
        if (step % 4000 == 0 || step == 39999) {
            size_t live = 0;
            for (size_t j = 0; j < texts.size(); ++j) {
                JSONKeyPtr found = JSONKey::Find(texts[j].data(), texts[j].size());
                ASSERT_EQ(found.Get(), held[j].Get()) << texts[j] << " at step " << step;
                live += held[j] != nullptr ? 1 : 0;
            }
            ASSERT_EQ(JSONKey::GetTableCount(), before + live) << "at step " << step;
        }
    }
    held.clear();
    EXPECT_EQ(JSONKey::GetTableCount(), before);
}

// The table keeps a held name's key for the library's life: the objects
// made with it come and go, the key stays, and it is the interned one.
TEST(JSONHeldKey, IsTheInternedKeyAndOutlivesTheObjectsMadeWithIt) {
    static const JSONHeldKey held("held-outlives-objects");
    const size_t before = JSONKey::GetTableCount();
    {
        JSONObjectPtr object(new JSONObject());
        object->SetNumberMember(held.Get(), 1);
        EXPECT_EQ(object->GetMembers()[0].key.Get(), Key("held-outlives-objects").Get());
        EXPECT_EQ(held.Get().Get(), JSONKey::Find("held-outlives-objects", 21).Get());
    }
    EXPECT_EQ(JSONKey::GetTableCount(), before + 1);
    const JSONKeyPtr key = held.Get();
    // The table's reference and this one.
    EXPECT_EQ(key->GetRefCount(), 2);
}

// A restart of the library makes a new key for the name, and the held one
// is let go at the shutdown: after it the name's key must be the new
// table's, or objects built with it would hold a name that no look-up finds.
TEST(JSONHeldKey, TakesTheNewTablesKeyAfterARestart) {
    static const JSONHeldKey held("held-across-restart");
    const JSONKeyPtr first = held.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 2);
    const uint32_t start = JSONKey::GetTableStart();
    JSONLibraryShutdown();
    EXPECT_EQ(JSONKey::GetTableStart(), 0u);
    EXPECT_EQ(held.Get(), nullptr);
    // Only this test's reference is left.
    EXPECT_EQ(first->GetRefCount(), 1);
    JSONLibraryStartup();
    EXPECT_NE(JSONKey::GetTableStart(), start);
    EXPECT_NE(JSONKey::GetTableStart(), 0u);
    const JSONKeyPtr second = held.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second.Get(), JSONKey::Find("held-across-restart", 19).Get());
    EXPECT_STREQ(second->GetText(), "held-across-restart");
}

TEST(JSONKey, OrdersByHashThenBytes) {
    JSONKeyPtr a = Key("a");
    JSONKeyPtr b = Key("b");
    EXPECT_TRUE(JSONKey::Compare(b, a));  // 0x050C5D7D < 0x050C5D7E
    EXPECT_FALSE(JSONKey::Compare(a, b));
    EXPECT_FALSE(JSONKey::Compare(a, a));
}

TEST(JSONNumber, EqualValuesShareOneInstance) {
    JSONPtr<JSONNumber> one = JSONNumber::Create(1.5);
    JSONPtr<JSONNumber> two = JSONNumber::Create(1.5);
    EXPECT_EQ(one.Get(), two.Get());
    EXPECT_EQ(one->GetRefCount(), 2);
    EXPECT_EQ(one->Clone().Get(), one.Get());

    // The first of 0.0 and -0.0 made keeps its sign for both.
    JSONPtr<JSONNumber> negativeZero = JSONNumber::Create(-0.0);
    JSONPtr<JSONNumber> zero = JSONNumber::Create(0.0);
    EXPECT_EQ(negativeZero.Get(), zero.Get());
    EXPECT_TRUE(std::signbit(zero->GetValue()));
}

TEST(JSONNumber, NaNIsNeverShared) {
    size_t before = JSONNumber::GetTableCount();
    JSONPtr<JSONNumber> a = JSONNumber::Create(std::nan(""));
    JSONPtr<JSONNumber> b = JSONNumber::Create(std::nan(""));
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
}

TEST(JSONNumber, ALiveNumberIsFoundAndADeadOneIsMadeAgain) {
    size_t before = JSONNumber::GetTableCount();
    {
        JSONPtr<JSONNumber> n = JSONNumber::Create(12345.25);
        EXPECT_EQ(JSONNumber::GetTableCount(), before + 1);
    }
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
    EXPECT_EQ(JSONNumber::Create(12345.25)->GetRefCount(), 1);
}

// Made together, equal values still come out as one instance, the instance
// that a single Create finds; a NaN is never shared. Released together, only
// the numbers whose last reference goes leave the table.
TEST(JSONNumber, NumbersMadeAndReleasedTogetherAreTheSharedOnes) {
    const size_t before = JSONNumber::GetTableCount();
    JSONPtr<JSONNumber> held = JSONNumber::Create(-7.25);
    std::vector<double> values;
    for (int i = 0; i < 150; ++i) values.push_back(i % 10 == 3 ? -7.25 : 1000.5 + i % 90);
    values.push_back(std::nan(""));
    values.push_back(-0.0);
    values.push_back(0.0);
    std::vector<JSONNumber*> made(values.size());
    JSONNumber::CreateMany(values.data(), values.size(), made.data());
    for (size_t i = 0; i + 3 < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(made[i], JSONNumber::Create(values[i]).Get());
        EXPECT_EQ(made[i]->GetValue(), values[i]);
    }
    EXPECT_TRUE(std::isnan(made[values.size() - 3]->GetValue()));
    EXPECT_EQ(made[values.size() - 2], made[values.size() - 1]);
    // -7.25, 81 others (no residue ending in 3 appears) and one zero.
    EXPECT_EQ(JSONNumber::GetTableCount(), before + 83);
    EXPECT_EQ(held->GetRefCount(), 1 + 15);

    JSONNumber::ReleaseMany(made.data(), made.size());
    EXPECT_EQ(JSONNumber::GetTableCount(), before + 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    held = nullptr;
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
}

// Within a scope a release waits, as long as the outermost scope lasts and
// however many wait; outside one it is made at once.
TEST(JSONNumber, ReleasesWithinAScopeWaitForTheOutermostEnd) {
    const size_t before = JSONNumber::GetTableCount();
    JSONNumber::DeferRelease(JSONNumber::Create(31.5).Detach());
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
    {
        JSONReleaseScope outer;
        {
            JSONReleaseScope inner;
            for (int i = 0; i < 1000; ++i) {
                JSONNumber::DeferRelease(JSONNumber::Create(0.5 * i).Detach());
            }
        }
        // Those past the first batches may still wait; none is gone early
        // in a way that leaves a second instance behind.
        EXPECT_LE(JSONNumber::GetTableCount(), before + 1000);
        JSONPtr<JSONNumber> again = JSONNumber::Create(499.5);
        EXPECT_EQ(again->GetValue(), 499.5);
    }
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
}

// A key's releases within a scope drop its count together when the
// outermost scope ends, or earlier when another key takes its slot; a key
// others still hold keeps their references, the rest leave the table.
TEST(JSONKey, ReleasesWithinAScopeWaitForTheOutermostEnd) {
    const size_t before = JSONKey::GetTableCount();
    JSONKeyPtr kept = Key("kept-by-the-test");
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("scoped-name-" + std::to_string(i));
    {
        JSONReleaseScope outer;
        for (int round = 0; round < 5; ++round) {
            JSONReleaseScope inner;
            for (const std::string& text : texts) {
                JSONKey::DeferRelease(JSONKey::Intern(text.c_str()).Detach());
                JSONKey::DeferRelease(JSONKey::Intern("kept-by-the-test").Detach());
            }
        }
        // Whatever still waits is alive and found as the same key.
        JSONKeyPtr again = Key("scoped-name-299");
        EXPECT_STREQ(JSONKeyText(again), "scoped-name-299");
    }
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(JSONKey::GetTableCount(), before + 1);
    kept = nullptr;
    EXPECT_EQ(JSONKey::GetTableCount(), before);
}

// Threads create and drop the same few numbers and names at once: a number or
// key revived after its count reached zero would be freed twice (the
// sanitizers report it), and every table must end empty of them.
// Numbers come and go in random order while others stay: every live one is
// found again as the same instance, and a gone one is made afresh. Removal
// moves later entries of a probe run back, so a wrong move would lose a live
// number (a second instance) or keep a dead one.
TEST(JSONNumber, TheTableFindsEveryLiveNumberThroughRandomChurn) {
    const size_t before = JSONNumber::GetTableCount();
    std::mt19937 random(77);
    std::vector<double> values;
    for (int i = 0; i < 3000; ++i) {
        values.push_back(i % 3 == 0 ? 500000.0 + i : i % 3 == 1 ? i * 0.125 : -1.0 / (i + 3));
    }
    std::vector<JSONPtr<JSONNumber>> held(values.size());
    for (int step = 0; step < 40000; ++step) {
        const size_t i = random() % values.size();
        if (held[i] == nullptr) {
            held[i] = JSONNumber::Create(values[i]);
        } else {
            held[i] = nullptr;
        }
        if (step % 4000 == 0 || step == 39999) {
            size_t live = 0;
            for (size_t j = 0; j < values.size(); ++j) {
                if (held[j] == nullptr) continue;
                ++live;
                JSONPtr<JSONNumber> found = JSONNumber::Create(values[j]);
                ASSERT_EQ(found.Get(), held[j].Get()) << values[j] << " at step " << step;
            }
            ASSERT_EQ(JSONNumber::GetTableCount(), before + live) << "at step " << step;
            for (size_t j = 0; j < values.size(); ++j) {
                if (held[j] != nullptr) continue;
                ASSERT_EQ(JSONNumber::Create(values[j])->GetRefCount(), 1)
                    << values[j] << " at step " << step;
            }
            ASSERT_EQ(JSONNumber::GetTableCount(), before + live) << "at step " << step;
        }
    }
    held.clear();
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
}

TEST(JSONSharedTables, SurviveConcurrentCreateAndRelease) {
    size_t numbersBefore = JSONNumber::GetTableCount();
    size_t keysBefore = JSONKey::GetTableCount();
    auto work = [](int seed) {
        static const char* const kNames[] = {"race-a", "race-b", "race-c"};
        for (int i = 0; i < 20000; ++i) {
            JSONPtr<JSONNumber> number = JSONNumber::Create(1000.0 + (i + seed) % 3);
            JSONPtr<JSONNumber> copy = number;
            JSONKeyPtr key = JSONKey::Intern(kNames[(i + seed) % 3]);
            JSONKeyPtr keyCopy = key;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(JSONNumber::GetTableCount(), numbersBefore);
    EXPECT_EQ(JSONKey::GetTableCount(), keysBefore);
}

TEST(JSONBoolean, SharedInstancesOutliveBalancedReleases) {
    JSONBoolean* yes = JSONBoolean::Get(true);
    int32_t count = yes->GetRefCount();
    {
        JSONValuePtr a(yes);
        JSONValuePtr b = a->Clone();
        EXPECT_EQ(b.Get(), yes);
    }
    EXPECT_EQ(yes->GetRefCount(), count);
    EXPECT_TRUE(JSONBoolean::Get(true)->GetValue());
    EXPECT_FALSE(JSONBoolean::Get(false)->GetValue());
}

TEST(JSONValue, EachCastAnswersOnlyForItsOwnClass) {
    JSONPtr<JSONObject> root(new JSONObject());
    JSONValuePtr values[] = {
        JSONValuePtr(new JSONArray()),
        JSONValuePtr(JSONBoolean::Get(true)),
        JSONValuePtr(new JSONNull()),
        JSONNumber::Create(2.0),
        JSONValuePtr(new JSONObject()),
        JSONValuePtr(new JSONString("s")),
        JSONValuePtr(new JSONBindingValue(root, "nowhere")),
    };
    for (int32_t type = 0; type < 7; ++type) {
        JSONValue* v = values[type];
        SCOPED_TRACE(type);
        EXPECT_EQ(v->GetType(), type);
        EXPECT_EQ(v->AsArray() != nullptr, type == kJSONTypeArray);
        EXPECT_EQ(v->AsBoolean() != nullptr, type == kJSONTypeBoolean);
        EXPECT_EQ(v->AsNull() != nullptr, type == kJSONTypeNull);
        EXPECT_EQ(v->AsNumber() != nullptr, type == kJSONTypeNumber);
        EXPECT_EQ(v->AsObject() != nullptr, type == kJSONTypeObject);
        EXPECT_EQ(v->AsString() != nullptr, type == kJSONTypeString);
        EXPECT_EQ(v->AsBindingValue() != nullptr, type == kJSONTypeBindingValue);
        bool container = type == kJSONTypeArray || type == kJSONTypeObject;
        EXPECT_EQ(v->AsContainer() != nullptr, container);
        EXPECT_EQ(v->IsContainer(), container);
    }
}

TEST(JSONValue, ScalarsMayBeSharedWhileContainersMove) {
    JSONPtr<JSONObject> first(new JSONObject());
    JSONPtr<JSONObject> second(new JSONObject());
    JSONValuePtr number = JSONNumber::Create(7.0);
    first->SetMember(Key("n"), number);
    second->SetMember(Key("n"), number);
    EXPECT_EQ(number->GetParent(), nullptr);
    EXPECT_EQ(first->GetMember(Key("n")).Get(), number.Get());
    EXPECT_EQ(second->GetMember(Key("n")).Get(), number.Get());

    JSONPtr<JSONObject> child(new JSONObject());
    first->SetMember(Key("child"), child);
    EXPECT_EQ(child->GetParent(), first.Get());
    second->SetMember(Key("child"), child);
    EXPECT_EQ(child->GetParent(), second.Get());
    EXPECT_EQ(first->GetMember(Key("child")), nullptr);
    EXPECT_EQ(second->GetMember(Key("child")).Get(), child.Get());
}

TEST(JSONValue, ADestroyedParentLeavesItsChildrenWithoutOne) {
    JSONPtr<JSONArray> child(new JSONArray());
    {
        JSONPtr<JSONObject> parent(new JSONObject());
        parent->SetMember(Key("list"), child);
        EXPECT_EQ(child->GetParent(), parent.Get());
    }
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->DetachFromParent());
}
