// The career event handlers of the bridge on a started database: song
// counts from the venue catalog, and set lists and qualification points
// forwarded to the career port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/json/JSON.h"
#include "data/modules/tests/UnlockTestSupport.h"
#include "tools/movie/MovieWriter.h"

namespace {

// The fixture joins three pieces: the database rig of the base class, a movie written to a
// temporary file, and the command handler attached between the two. A test calls a handler by name
// through Call, as a script would, and compares the answer as text through Shown. What reached the
// career port is read back from the strings it records in career.calls.
class EventHandlers : public unlocktest::UnlockRig {
protected:
    void SetUp() override {
        UnlockRig::SetUp();
        path = (std::filesystem::path(testing::TempDir()) / "events.swf").string();
        std::string reason;
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, moviegen::MovieDescription(), "", &reason))
            << reason;
        definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        view = uikit::Ptr<uikit::MovieView>::Adopt(
            definition->CreateInstance(uikit::MemoryParams(), true));
        // Attach needs both the database, which the base SetUp provides, and a live view, so it
        // comes after them. The bridge variable can be fetched only afterwards.
        ASSERT_TRUE(DatabaseCommandHandler::Attach(rig.database.Get(), view.Get(),
                                                   DatabaseCommandHandler::kBridgePath));
        ASSERT_TRUE(view->GetVariable(&bridge, DatabaseCommandHandler::kBridgePath));
        // A single row covers the FVP range 0 to 100, and its song limits, 2 and 5, are the
        // numbers the first test expects back.
        SetStatic("Venues", R"({"EventCustomizeSongsPerFVPs": [
            {"MinimumFVP": 0, "MaximumFVP": 100, "MinimumSong": 2, "MaximumSong": 5}]})");
    }
    void TearDown() override {
        // The bridge value refers into the view, so it is let go first. The handler is then
        // detached while view and database still exist, and the base class is torn down last.
        bridge.SetUndefined();
        DatabaseCommandHandler::Detach(view.Get());
        view->ForceCollectGarbage();
        view.Reset();
        definition.Reset();
        std::filesystem::remove(path);
        UnlockRig::TearDown();
    }
    uikit::Value Call(const char* name, std::vector<uikit::Value> arguments = {}) {
        uikit::Value result;
        bridge.Invoke(name, &result, arguments.data(), static_cast<uint32_t>(arguments.size()));
        return result;
    }
    static std::string Shown(const uikit::Value& value) {
        if (value.IsNull()) return "null";
        if (value.IsBoolean()) return value.GetBool() ? "true" : "false";
        // The cast cuts the fraction off, so 17.9 would also show as "17". Strings and arrays fall
        // through to "other", which keeps them apart from a real null.
        if (value.IsNumber()) return std::to_string(static_cast<long long>(value.GetNumber()));
        return "other";
    }
    uikit::Value Array(std::vector<uikit::Value> elements) {
        uikit::Value array;
        view->CreateArray(&array);
        for (const uikit::Value& element : elements) array.PushBack(element);
        return array;
    }

    std::string path;
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
    uikit::Value bridge;
};

TEST_F(EventHandlers, TheSongCountsComeFromTheCustomizedRow) {
    EXPECT_EQ(Shown(Call("GetEventMinimumSongs", {uikit::Value(0.0)})), "2");
    // A fractional index is cut down, not rounded: 1.9 still finds an event while 2.0 is past the
    // end. The string "0" is refused although it reads as a number.
    EXPECT_EQ(Shown(Call("GetEventMaximumSongs", {uikit::Value(1.9)})), "5");
    for (const uikit::Value& bad : {uikit::Value(2.0), uikit::Value(-1.0), uikit::Value("0")}) {
        EXPECT_EQ(Shown(Call("GetEventMinimumSongs", {bad})), "null");
        EXPECT_EQ(Shown(Call("GetEventMaximumSongs", {bad})), "null");
    }
    EXPECT_EQ(Shown(Call("GetEventMinimumSongs")), "null");
}

TEST_F(EventHandlers, ASetListKeepsTheNonEmptyStringsInOrder) {
    EXPECT_EQ(Shown(Call("UpdateEventSetList",
                         {uikit::Value(0.0), uikit::Value(3.7),
                          Array({uikit::Value("key-a"), uikit::Value(7.0), uikit::Value("key-b")})})),
              "true");
    // The position 3.7 reaches the port as 3, and the number 7.0 is dropped from the list without
    // failing the call.
    EXPECT_EQ(career.Count("set list 0 3 key-a key-b"), 1);
    // Clearing the record lets the check below see only the next call. Two empty strings leave
    // nothing to set, so the answer is false and the port is not asked.
    career.calls.clear();
    EXPECT_EQ(Shown(Call("UpdateEventSetList",
                         {uikit::Value(0.0), uikit::Value(1.0),
                          Array({uikit::Value(""), uikit::Value("")})})),
              "false");
    EXPECT_TRUE(career.calls.empty());
    // A refusal by the port also comes back as false. Arguments of the wrong shape, such as a
    // string for the array or event 2, give null instead.
    career.setListAnswer = false;
    EXPECT_EQ(Shown(Call("UpdateEventSetList", {uikit::Value(1.0), uikit::Value(1.0),
                                                Array({uikit::Value("k")})})),
              "false");
    EXPECT_EQ(Shown(Call("UpdateEventSetList",
                         {uikit::Value(0.0), uikit::Value(1.0), uikit::Value("k")})),
              "null");
    EXPECT_EQ(Shown(Call("UpdateEventSetList",
                         {uikit::Value(2.0), uikit::Value(1.0), Array({uikit::Value("k")})})),
              "null");
}

TEST_F(EventHandlers, QualificationPointsOfTheEventOrOneSong) {
    EXPECT_EQ(Shown(Call("GetEventSongQualificationPoints",
                         {uikit::Value(0.0), uikit::Value("Gig"), uikit::Value(2.0)})),
              "30");
    EXPECT_EQ(career.Count("song score 0 Gig 2"), 1);
    // The kind of the third argument picks the query: the number 2 asks for one song's score,
    // while the string "2" does not count as a song index and the whole event's score is returned.
    EXPECT_EQ(Shown(Call("GetEventSongQualificationPoints",
                         {uikit::Value(0.0), uikit::Value("Gig"), uikit::Value("2")})),
              "40");
    EXPECT_EQ(career.Count("event score 0 Gig"), 1);
    EXPECT_EQ(Shown(Call("GetEventSongQualificationPoints", {uikit::Value(0.0), uikit::Value("")})),
              "null");
    EXPECT_EQ(Shown(Call("ComputeEventSongCQP", {uikit::Value(1.0), uikit::Value("song")})), "17");
    EXPECT_EQ(Shown(Call("ComputeEventSongCQP", {uikit::Value(1.0), uikit::Value(3.0)})), "null");
}

TEST_F(EventHandlers, TheSongTestsAndTheDecreaseCheckTheirArguments) {
    const std::vector<uikit::Value> good = {uikit::Value(1.0), uikit::Value(4.2), uikit::Value("Gig")};
    const std::vector<uikit::Value> bad = {uikit::Value(1.0), uikit::Value("4"), uikit::Value("Gig")};
    EXPECT_EQ(Shown(Call("IsEventSongQualified", good)), "true");
    EXPECT_EQ(Shown(Call("IsDescreasingEventSongCQPAllowed", good)), "true");
    // The decrease answers null even when it succeeds, so only the port's record shows that it
    // ran. That is why the bad calls below are judged by an empty record and not by their results.
    EXPECT_EQ(Shown(Call("DecreaseEventSongCQP", good)), "null");
    EXPECT_EQ(career.Count("qualified 1 4 Gig"), 1);
    EXPECT_EQ(career.Count("can decrease 1 4 Gig"), 1);
    EXPECT_EQ(career.Count("decrease 1 4 Gig"), 1);
    career.calls.clear();
    EXPECT_EQ(Shown(Call("IsEventSongQualified", bad)), "false");
    EXPECT_EQ(Shown(Call("IsDescreasingEventSongCQPAllowed", bad)), "false");
    Call("DecreaseEventSongCQP", bad);
    Call("DecreaseEventSongCQP", {uikit::Value(-1.0), uikit::Value(4.0), uikit::Value("Gig")});
    EXPECT_TRUE(career.calls.empty());
}

}  // namespace
