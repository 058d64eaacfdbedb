// Class records, interface queries and the counted pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace {

// Checks how class records describe an inheritance tree, how QueryInterface uses them to find a
// base subobject, and how SmartPointer counts references. Diamond inherits IBase twice, through
// IFirst and ISecond, so offsets and duplicate ids matter for it. Node carries a counted pointer
// to another Node and logs its id when it dies, which makes lifetimes and their order visible to
// the pointer tests.
class IFirst : public tov::IBase {
    TOV_DECLARE_INTERFACE(IFirst, 0xE0F00001, tov::IBase)
};

class ISecond : public tov::IBase {
    TOV_DECLARE_INTERFACE(ISecond, 0xE0F00002, tov::IBase)
};

// Reaches IBase through both interfaces: the record lists it once.
class Diamond : public IFirst, public ISecond {
    TOV_DECLARE_CLASS(Diamond, 0xE0F00003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit Diamond(std::vector<int>* log = nullptr) : m_log(log) {}
    // Two IBase subobjects: the class names the final overriders itself.
    void DeleteThis() override { delete this; }
    // Both branches bring in a GetClassID, so a call on a Diamond would be ambiguous without this
    // one. The qualified call is not virtual and so does not come back here.
    tov::ClassID GetClassID() const override { return IFirst::GetClassID(); }
    ~Diamond() override {
        if (m_log != nullptr) m_log->push_back(m_id);
    }
    int m_id = 0;

private:
    std::vector<int>* m_log;
};

// Adds the class itself, then the whole IFirst branch, then ISecond. IBase is first reached
// through IFirst and is skipped the second time, so its recorded offset is the one inside IFirst.
// Swapping the two calls would change which IBase a query returns. Offsets are summed from
// thisOffset, so they stay relative to the complete object.
void Diamond::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("Diamond", kClassID, thisOffset, &s_classInfo);
    IFirst::AddClassInfo(info, thisOffset + tov::BaseOffset<Diamond, IFirst>());
    ISecond::AddClassInfo(info, thisOffset + tov::BaseOffset<Diamond, ISecond>());
}
const tov::ClassInfo Diamond::s_classInfo(&Diamond::AddClassInfo);

class Node : public tov::IBase {
    TOV_DECLARE_CLASS(Node, 0xE0F00004)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    Node(std::vector<int>* log, int id) : m_log(log), m_id(id) {}
    // The body runs before next is released, so a node that takes its successor with it logs its
    // own id first.
    ~Node() override { m_log->push_back(m_id); }
    tov::SmartPointer<Node> next;

private:
    std::vector<int>* m_log;
    int m_id;
};
TOV_IMPLEMENT_CLASS(Node, tov::IBase)

TEST(ClassInfo, RecordRunsFromMostDerivedToIBaseListingEachIdOnce) {
    const tov::ClassInfo& info = Diamond::s_classInfo;
    ASSERT_EQ(info.GetCount(), 4u);
    EXPECT_STREQ(info.GetEntry(0).name, "Diamond");
    EXPECT_STREQ(info.GetEntry(1).name, "IFirst");
    EXPECT_STREQ(info.GetEntry(2).name, "IBase");
    EXPECT_STREQ(info.GetEntry(3).name, "ISecond");
    EXPECT_EQ(info.GetEntry(0).info, &Diamond::s_classInfo);
    // Interface entries carry no class record of their own.
    EXPECT_EQ(info.GetEntry(1).info, nullptr);
    EXPECT_EQ(info.GetEntry(3).thisOffset, (tov::BaseOffset<Diamond, ISecond>()));
}

TEST(IBase, QueryInterfaceAdjustsToTheRecordedOffset) {
    tov::SmartPointer<Diamond> object(new Diamond());
    void* out = nullptr;
    ASSERT_TRUE(object->QueryInterface(ISecond::kClassID, &out));
    EXPECT_EQ(out, static_cast<ISecond*>(object.Get()));
    ASSERT_TRUE(object->QueryInterface(tov::kIBaseClassID, &out));
    EXPECT_EQ(out, static_cast<tov::IBase*>(static_cast<IFirst*>(object.Get())));

    // Queried through the second interface, the walk still starts at the object.
    ISecond* second = object.Get();
    EXPECT_EQ(tov::QueryInterfaceAs<IFirst>(second), static_cast<IFirst*>(object.Get()));

    // Starts as a non-null pointer, so the null checked below must have been written by the failed
    // query.
    out = &out;
    EXPECT_FALSE(object->QueryInterface(0x12345678, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->GetClassID(), Diamond::kClassID);
}

TEST(SmartPointer, CountsAndDeletesAtZero) {
    std::vector<int> log;
    {
        tov::SmartPointer<Node> a(new Node(&log, 1));
        EXPECT_EQ(a->GetRefCount(), 1);
        tov::SmartPointer<Node> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        b = a.Get();  // its own target: no count changes
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(SmartPointer, AssigningTheTargetsOwnNextKeepsItAlive) {
    std::vector<int> log;
    tov::SmartPointer<Node> head(new Node(&log, 1));
    head->next = new Node(&log, 2);
    // The source of this assignment lies inside the object it releases. Node 2 must gain head's
    // reference before node 1 loses its own: the count goes from 1 to 2, then back to 1 when node
    // 1 dies with its next. In the other order node 2 would die too.
    head = head->next;  // the only reference to 2 lives inside 1
    ASSERT_TRUE(head);
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(head->GetRefCount(), 1);
    head = nullptr;
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

}  // namespace
