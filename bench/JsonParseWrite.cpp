// links: data
// Parse and write of a generated manifest of 5,000 song entries, a parse of a
// standard manifest (5,000 records of nested arrays of objects and many
// numbers, about 3.5 MB, written here as plain text), a write of a document
// nested 400 deep and one of a document of about 110 MB into a string that
// starts empty, in MB/s, with RapidJSON on the same documents as the anchor;
// the ratios are printed after the runs. Both parses include freeing the
// tree, as RapidJSON's document is freed within its loop; BM_BuildStandard
// and BM_FreeStandard time the two halves of the standard parse apart.
//
// The standard parse and RapidJSON's run in 15 alternating rounds of 0.1 s, the order reversed
// every other round, and their ratio is the median of each of our runs' rate over that of the
// RapidJSON run beside it: run once each, one after the other, the two rows met different load
// on the shared machine and the ratio swung with it (0.46-0.54x in five runs of the standard rows
// of the build before this pass at a load of 4.5-6.4, where the paired ratio of this build, the
// same parse with its free about 0.1 ms shorter, read 0.50-0.51x in the five runs between them).
// Otherwise both sides are measured alike, as before: each frees what it builds within its loop,
// each run has the same warm-up (the benchmark library's estimation runs), and RapidJSON parses
// in its default configuration.
//
// The latest pass: the number table at most a third full rather than half (the parse's 120,000
// distinct numbers then take a table of 8 MB rather than 4). In 22 pairs of alternating runs of
// the two builds, 17 on core 12 and 5 on core 10, over an hour in which RapidJSON read 580-750
// MB/s: paired 0.46-0.57x where the build before read 0.43-0.54x, ahead in 20 pairs and level in
// one; freeing 1.5-2.3 ms against 1.8-2.6 (each removal walks a shorter run). Measured there and
// taken back: a quarter full (the same table at this size, no faster); the key table a quarter full
// (no faster); homes on the line's first slot, so a look-up asks for one line rather than two
// (0.48-0.53x against 0.50-0.53x); the second line not asked for at all (freeing 2.9-3.1 ms
// against 2.1-2.2: a removal's shift reads the run past its line); chunks of up to 1 MB rather
// than 64 KB; batches of 8,192 or 32,768 rather than 16,384 (both the same or slower). Where the
// time goes now (perf, whole parse): the containers' loops a third, the number table's batches
// (grouping, the look-ups, the placement) a fifth, the free's releases an eighth; the largest
// single wait is the key table's slot for the 5,000 new record names (5 %), which an earlier pass
// overlapped without the time moving (below). By callgrind RapidJSON's parse of this manifest
// runs 90 million instructions, against the 137 million of ours with its free (below): our
// time is twice theirs for half again their instructions, so the gap lies in waits more than in
// work.
//
// The same code a session later, on the quiet machine again: 0.51-0.53x in six paired runs on
// core 12 and two whole runs on core 10 (ours 8.4-10.0 ms a round, RapidJSON 4.9-5.2); in five
// sweeps of every program on core 10, 0.51x and 0.54x alone, 0.50x twice beside a sweep of the
// multi-threaded programs on cores 2-6, and 0.48x alone once while the whole machine ran slow
// (our rounds 11-18 ms, RapidJSON's 5.6-9.0; other rows of that sweep fell too): our parse,
// which reads its number table at random, loses more than RapidJSON when the memory is shared.
// The rows move between sessions, and with what runs beside them, by more than the margin over
// the goal.
// On the quiet machine (load under 1, core 12, three runs) the paired ratio reads 0.48x in each
// (ours 10.6-11.5 ms, building 8.4-8.6 and freeing 2.4, RapidJSON 5.1-5.3): the goal is not met
// there. Measured there and taken back: removals that leave a marker in their slot instead of
// shifting the run back, the table placed again once live and marked slots pass half of it
// (freeing 2.2-2.4 ms against 2.3-2.6, but building 9.2-9.9 against 8.4-9.3: after a free the
// next parse's look-ups walk the markers to each run's end, 0.43-0.46x against 0.47-0.49x); the
// number table mapped fresh, so that its large pages take (its heap memory, used before, keeps
// its small pages, so the request for large ones never takes; with them, 0.46-0.51x against
// 0.47-0.51x: within the spread, the table's 1,024 pages fit the translation cache).
// Where the parses stand after the latest pass (Release, the standard rows alone, runs
// alternating with the build before it): on core 10 at a load of 5.2-5.7, paired 0.50-0.53x
// where that build read 0.49-0.50x (RapidJSON 4.1-4.3 ms); on core 7 at a load of 3-7, 0.47-0.50x
// where it read 0.43-0.47x. The rows move with the core and the load more than with this pass:
// the goal is reached on the faster cores, still without the margin it asks. On a quiet core
// RapidJSON reads the standard manifest in 4.7-4.8 ms, where the runs below saw 7.4.
// Made by the latest pass: a whole free's numbers ask for their lines 64 ahead and their slots
// 32 ahead (a dozen before; perf put a quarter of the free on those waits), each slot with the
// third after it (the next line a short run reaches) rather than the next, in groups of 1,024
// rather than 256 (each group starts its reads ahead anew): freeing 2.4-2.5 ms against 3.0-3.15
// in alternating runs on core 7; a batch's look-ups ask for their slots 48 ahead rather than 16;
// digits gathered eight at a time by a mask (taken back before as slower; now 0.2-0.3 ms of
// 9 faster, the runs' ends no longer mispredicted a digit at a time). Measured and taken back:
// batches of 65,536 (building 9.9 ms against 8.9: the lists leave the nearer caches); the keys'
// release in groups of 1,024 with their lines 32 ahead (11.5 ms against 11.3); the
// placeholders' slots asked for 48 ahead rather than 16 (the same); the string values the
// parse's cache does not know made first and their keys interned sixteen strings later, the
// key table's slot asked for when the text is hashed (perf's 5.6% on that slot's wait went, the
// time did not: building 6.89 ms against 6.82 and 7.38 against 7.47 in alternating runs).
//
// Where the parses stood (Release, core 13, the standard rows alone, eight runs alternating
// with the build before this pass in the same minutes, at a load of 5.5-6.8): the standard
// manifest 14.1-15.1 ms (rounds' medians) against RapidJSON's 7.38-7.65, paired 0.51-0.53x,
// none printed below the goal, where the build before read 0.49-0.53x, twice below it; with a
// busy loop on the neighbouring core, five runs each, 0.51-0.54x against 0.48-0.53x. The goal
// is reached, still not with the margin it asks. Building 11.2-12.9 ms, freeing 2.58-3.10. In
// three whole runs at a load of 5.1-5.4 the standard parse 0.52x each, the game's manifest
// 0.85-0.98x, the writes 0.96-1.52x. Before this pass, eighteen runs at a load of 5-15 read
// 13.5-14.7 ms against 7.31-7.47, paired 0.51-0.54x. The passes before saw the paired ratio at
// 0.50x in two runs of sixteen (load 4.5-11) and once at 0.59x in a process where RapidJSON took
// 8.6 ms in every round: where a process's memory lies moves these rows, which no pairing
// undoes, as a build's layout of the code does (RapidJSON's time moved by up to 0.5 ms between
// builds that differ only in our parser). By instructions (callgrind, one parse and its free):
// 137.0 million for the standard manifest (170.8 before the walk's passes below), 72.7 for the
// game's; by perf the parse's loops are flat, their largest points the division of a number's
// digits by its power of ten (exact, so kept; its samples about 3% of a parse, most of them the
// wait of what follows it), a small integer's slot, the key table's slot that a new text's
// interning waits for (70% of JSONKey::Intern's 2.7%), and the text's lines.
// Made by the pass before: a large batch's sort hashes each number again for its scatter instead of
// keeping a 16-byte record a number between its count and its scatter (256 KB written and read
// again a batch, beside the lists the batch works on): building 11.2-11.8 ms against 11.3-12.1
// in ten alternating runs, faster in eight, and 11.2-12.4 against 11.7-12.4 in five more,
// faster in three, about 0.3 ms, for 0.4 million instructions more. Three changes
// worth about 1.25 million instructions (137.8 to 136.6 for one parse's building, the first of
// its process), the time within the spread: a container's number moves the cursor to the
// number's end straight, where the containers' loops carried a count through the stack; true,
// false and null compared a byte at a time, not by a library call each; the numbers that outer
// containers still hold after a large batch renumbered to the front of the waiting list, which
// otherwise kept every number read since the document's first one (about 1 MB, grown by
// doubling each parse). Measured and taken back: the slot after a home asked for only when it
// lies on another line (a quarter of the time; the branch cost more than the prefetch it
// saves: 14.7-15.5 ms against 14.3-14.5 in four alternating runs); with the sort above, batches
// of 8,192 (building 11.4-12.1 ms against 11.3-12.4) and the sort over the hash's top 8 bits
// (11.2-11.7 against 11.1-11.9), both within the spread. By callgrind the containers' loops
// take about 100 instructions a number of an array and 240 a member with its value, no line of
// them above a few per cent; the number table's probe runs average two slots a look-up.
// Measured by the pass before that, nothing kept: how much the key table's part of the 5,000 new
// record names could give at most, by a build made for the measurement only (those texts' keys made
// but never entered in the table, no lock, no slot read: not a candidate): 13.8-14.3 ms against
// 13.6-14.7, building 11.3-11.6 against 11.1-11.9 in eight alternating runs, at most about 0.3
// ms, a fifth of what the goal's margin asks. Taken back: the texts the parse's cache does not
// know made as strings without a key and interned 64 at a time under one hold of the key lock,
// their table slots asked for a dozen ahead, the keys then handed to their strings, tallied and
// cached (13.8-14.4 ms against 13.6-14.2 in five alternating runs, and with the string made at
// one place for both roads 14.2-14.6 against 13.5-14.4, building 11.3-11.8 against 11.2-11.5: the
// texts' copies, the second walk over the strings and the bookkeeping cost what the overlapped
// slots save).
// Made by the pass before those: a whole free's release of names asks for the keys' lines a dozen
// ahead and, under the key lock, their table slots a dozen ahead (a tree's 5,000 record names lie
// all over the heap and the table), freeing about 0.1 ms shorter. Measured in it and taken
// back: the key table's slot asked for as soon as a parsed text is hashed, before the parse's
// cache is tried and the lock taken (building 11.6-11.8 ms against 11.5-11.7 in five
// alternating runs: the lock and the cache are too short a head start); what the division costs,
// measured as a multiplication by the power's inverse (not exact, so never a candidate): building
// 11.6-11.7 ms against 11.6-12.5, at most 0.1-0.2 ms.
// Measured by an earlier pass, at a load of 4-34, the standard rows alone, alternating with
// its build in the same minutes, nothing kept: that build 13.9-15.6 ms against RapidJSON's
// 7.37-7.62 (0.48-0.53x), building 11.4-12.1, freeing 2.65-2.92. Taken back, none faster: the
// batch's sort over the hash's top 8 bits instead of 10 (14.1-14.3 ms against 14.1-14.8, building
// 11.5-11.9 against 11.3-11.6); the slots of a batch's numbers asked for 40 ahead instead of 16
// (13.9-14.4 ms against 13.9-14.9, building and freeing unchanged); the free's last references
// 1,024 a hold of the lock instead of 256 (14.7-15.2 ms against 14.1-15.6, freeing 2.69-3.35
// against 2.66-2.92).
// Made by an earlier pass: a whole free releases its names a batch at a time, the last
// references of a batch under one hold of the key lock (the 5,000 distinct record names took the
// lock once each), freeing about 0.2 ms shorter (2.47-2.64 ms against 2.70-2.86 in alternating
// runs, beside a cut taken back below); the table slot after a home is asked for with it (a
// removal's shift and a look-up's probe read the next slot, on a line of its own a quarter of the
// time), freeing about 0.1 ms shorter in each of three alternating runs (2.88-2.94 ms against
// 2.98-3.08), building within the spread.
// Measured in that pass and taken back: the table as buckets of four slots, one line each, a
// search ending at the first bucket with a free slot and a removal refilling only a full bucket
// (15.2-15.4 ms against 14.5-14.9, freeing 3.32-3.35 against 3.22-3.27: scanning a bucket costs
// what the line saves); the table at most a quarter full (8 MB: building 12.0-12.1 ms against
// 11.7-11.8, freeing 2.63-3.20 against 3.05-3.15, within the spread); CreateCounted's prefetches
// half or twice as far ahead (within the spread); a large text's values made in the chunks from
// the second on, so that the records list and its 5,000 records are no tops (freeing 0.15-0.25
// ms shorter, but a subtree held while its root goes then spoils the tree's whole free, which a
// test holds to).
// Made by the walk's passes, each by instructions a parse and its free: a member or element is
// read in its container's own loop, a string or container straight from there, not through the
// general dispatch, and the numbers' lists add inline (170.8 million to 161.6); a member name
// at the place where the object before had it is matched as it is written, quotes and all, in
// one 16-byte comparison, with no search for its closing quote, no decoding and no hash
// (147.1); a closed container's booleans are known by their addresses, so its other values
// are not read for their type at the close (the instructions unchanged, building about 0.5-1 ms
// shorter: the values read were mostly shared numbers far away in memory); an expected name's
// uses go to the tree's ledger in one entry a place and run instead of one tally a member at
// the close (145.5); a parsed object's members are sorted
// as their bytes, a member being its two counted pointers (140.4); containers are parsed
// straight from their container's loop and text in memory is followed on the parser's own
// cursor (137.8); a batch's numbers are written over their placeholders' slots unread, the
// slots' lines asked for ahead to be written (building about 0.7 ms shorter, a read of each
// slot having waited for a line of the tree built since the batch before); an expected name's
// pattern is made once the name is found at its place a second time and its uses enter the
// ledger through the recent entries (a document whose names change place often, as the entity
// documents', paid for both), the name's reading drawn into its callers (137.0). Of the 137.0
// million: the containers, their members and the walk about 82 (their loops 66, with the
// numbers' text, about 9 of it the digits, and the expected names drawn in; the members' sort,
// storage and hand-over 16), the number sharing 38 (CreateCounted 12, the free's ReleaseCounted
// 11, the batches 10, the ledger and the numbers' ends 4, the lock 1), names and strings 10, the
// whole free's walk and the allocator 3. By time (perf) the sharing is about 30% of a parse and
// its free, the containers' loops 40%.
// Measured and not kept here: a number's digits read eight at a time (a word's digits found
// without a branch a digit and combined in three multiplications): 145.2 million instructions
// against 137.8, as most of this document's numbers have four digits or fewer each side of the
// point, and the time within the spread (14.3-15.0 ms against 14.4-15.6); the numbers' lists
// grown four times at each step instead of twice (0.25 million fewer, not worth the memory).
// On a quiet machine (load under 1, core 4) the paired ratio read 0.45x and 0.49x in two
// processes of one build, our parse 11.1 and 10.0-10.5 ms against RapidJSON's 5.0 (building 9.1
// and 8.0, freeing 2.9 and 2.6): RapidJSON gains more from a quiet machine than our parse,
// whose shared numbers wait on memory. Measured then and taken back: a whole free whose last
// references empty at least half of the number table taking them out in one walk of its slots
// under one hold of the lock, the others placed again (freeing 3.7-3.8 ms against 3.1-3.3 in
// three alternating runs at a load of 6-11: the walk, which reads and writes the whole 4 MB
// table and each entry's number, took longer than the removals it replaced); chunks growing on
// to 2 MiB (0.48-0.53x against 0.45-0.49x in three alternating runs, 0.45-0.50x against
// 0.42-0.48x in five more, within the spread; this machine gave no huge pages to either).
// What the goal still asks, held in three runs with a margin: about 1-1.5 ms more off a parse
// and its free (13 ms or less). The containers' loops are a flat profile (whitespace, the
// digits, the small integers' slots, the gathering stack, none above 3% of the parse); by perf
// the sharing is about a third of a parse and its free (ReleaseCounted 12.5%, CreateCounted 10%,
// the batches 8%), CreateCounted's time on its table prefetches and probes and ReleaseCounted's
// on the slot after a removed one: they wait on memory whatever the table's layout or prefetch
// distance tried here. No other part of the profile holds the 1-1.5 ms: the new texts' key table
// at most about 0.3 (above), the division at most 0.1-0.2, the members' sort and storage about 4%
// of a parse, the text's scan 1.5%, the whole free's walk 1.5%; the 5.5 ms of building and 1.2
// of freeing that the shared numbers cost (below) are the one part that large.
// How far the shared numbers keep the parse from RapidJSON, measured before (builds made for the
// measurement, not kept): with the number table left out (numbers batched and sorted but
// unshared) building took 14.4 ms against 16.4 and freeing 2.4 against 3.6; with numbers made in
// place as they are read, unshared, without placeholders or batches, building took 11.2 ms
// against 16.6-17.5. So the sharing costs about 5.5 ms of building (3 of them the placeholders,
// the sort into the table's order, the grouping and the ledger, 2 the table's slots, where a
// table of 96,700 distinct values a parse misses the nearer caches on every slot it reads at
// random) and 1.2 ms of freeing (the table's removals).
// The number sharing as it is: small integers (counts, indices, flags: about 98,000 of this
// document's 195,000 number uses, 4,096 values) are taken by their value once a batch has made
// them (about 1 ms of building); the other 97,093 uses hold 92,614 distinct values, so only
// 4,479 repeat one seen before, and a parse-local hash of every number would spare those few
// their placeholders while each of the rest paid a look-up that misses in a table as large as the
// shared one (a cache of the parse tried before was about 2 ms slower). A batch of placeholders is
// sorted in one stable pass over the hash's top 10 bits (a bucket is a few kilobytes of the
// table, read while its lines are cached), equal values grouped, the sort's hash bits handed to
// CreateCounted, which asks for each slot and number ahead; small integers are marked when read;
// the whole free destroys the numbers whose last references go after the number lock is left, a
// chunk's places given back a run at a time, each number hashed once. Measured by the cycle
// counter around each step of a batch (a build made for the measurement): grouping 0.97 ms,
// CreateCounted 1.63 ms (about 18 ns a group), the ledger 0.2 ms, placing the numbers 0.59.
// Measured in alternating runs and put back, none of them faster: the table entered in arrival
// order, as the numbers are read (building 15.7 ms against 15.4, freeing 3.4-4.1 against 3.2:
// CreateCounted rose to 22 ns a number, so its time is its own work and the numbers' writes, not
// the table's lines); every batch unsorted, the table read at random with the prefetches
// CreateCounted makes (17.8-20.2 ms against 18.1-20.6); the table's slots asked for twice as far
// ahead (freeing 3.1-3.2 ms against 2.9-3.0); the ledger's entries written straight into its
// blocks (0.5% of the instructions, not worth a second road); batches of 8,192, 32,768 and
// 65,536 numbers (within the spread, or about 1 ms slower); the slots asked for ahead of the
// numbers' return; repeated numbers taken from a cache of the parse (about 2 ms slower); objects
// that repeat the names of the one before taking its member order without a sort (its part of
// the profile from 5% to 2%, the time unchanged); the number table up to three quarters full
// (2 MB instead of 4: building no faster, freeing about 1 ms slower, as removals shift longer
// runs); containers made when they close, right before their storage (about 1.5 ms slower: each
// child's parent is then written at the close); a small object's members sorted as plain
// records before one move each (no fewer instructions); an array's elements handed over by an
// insertion at the end (0.5 million instructions more than an assignment into the empty array,
// kept); chunks growing on to 2 MiB in huge pages where the system gives them (22.0-22.3 ms
// against 21.5-24.1, at a load of 40-48).
// The tree: the manifest's 310,000 values (70,000 containers, 195,000 number uses, 39,300
// strings; 150,000 members, 160,000 elements) take 185 chunks, about 12 MB, 39 bytes a value:
// containers 64 bytes each (4.5 MB: two table pointers, count and codes, parent, member vector,
// listener set), their storage 4.2 MB (16 bytes a member, 8 an element, 8 before each block),
// the 96,700 distinct numbers 24 bytes each (2.3 MB), strings 24 (0.9 MB); the shared table of
// numbers 4 MB beside them. RapidJSON's tree of the same text is about 7.4 MB (16 bytes an
// element, 32 a member), its values 16-byte records in a pool freed whole, its numbers inline;
// it parses and frees in about 90 million instructions.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "data/json/JSON.h"
#include "tov/Memory/MemoryManager.h"

namespace {

constexpr int kSongCount = 5000;

// A manifest shaped like the game's: entries keyed by 32-digit ids, each with
// its attributes, numbers, flags and a few lists.
JSONPtr<JSONObject> BuildManifest() {
    JSONPtr<JSONObject> manifest(new JSONObject());
    manifest->SetStringMember(JSONKey::Intern("ModelName"), "TQSong_Asset");
    manifest->SetNumberMember(JSONKey::Intern("IterationVersion"), 2);
    JSONPtr<JSONObject> entries = manifest->SetNewObjectMember(JSONKey::Intern("Entries"));
    for (int i = 0; i < kSongCount; ++i) {
        char id[40];
        std::snprintf(id, sizeof(id), "%08X%08X%08X%08X", i * 2654435761u, i, ~i, i * 40503u);
        JSONPtr<JSONObject> entry = entries->SetNewObjectMember(JSONKey::Intern(id));
        JSONPtr<JSONObject> attributes = entry->SetNewObjectMember(JSONKey::Intern("Attributes"));
        char text[64];
        std::snprintf(text, sizeof(text), "Song number %d", i);
        attributes->SetStringMember(JSONKey::Intern("SongName"), text);
        std::snprintf(text, sizeof(text), "Artist \xC3\xA9 %d", i % 700);
        attributes->SetStringMember(JSONKey::Intern("ArtistName"), text);
        attributes->SetStringMember(JSONKey::Intern("PersistentID"), id);
        attributes->SetNumberMember(JSONKey::Intern("SongLength"), 120.5 + i % 300 * 0.731);
        attributes->SetNumberMember(JSONKey::Intern("SongYear"), 1960 + i % 60);
        attributes->SetNumberMember(JSONKey::Intern("SongDifficulty"), (i % 97) / 97.0);
        attributes->SetBoolMember(JSONKey::Intern("Shipping"), i % 5 != 0);
        JSONPtr<JSONObject> tuning = attributes->SetNewObjectMember(JSONKey::Intern("Tuning"));
        static const char* const kStrings[] = {"string0", "string1", "string2",
                                               "string3", "string4", "string5"};
        for (int s = 0; s < 6; ++s) {
            tuning->SetNumberMember(JSONKey::Intern(kStrings[s]), (i + s) % 3 == 0 ? -2 : 0);
        }
        JSONPtr<JSONArray> tags = attributes->SetNewArrayMember(JSONKey::Intern("Tags"));
        tags->Append(JSONValuePtr(new JSONString(i % 2 == 0 ? "rock" : "blues")));
        tags->Append(JSONValuePtr(new JSONString("lead")));
        tags->Append(JSONNumber::Create(i % 11));
    }
    return manifest;
}

constexpr int kDeepLevels = 400;

// Each level an object with a few scalars, a short list and the next level, so
// that most of the text is indentation.
JSONPtr<JSONObject> BuildDeepDocument() {
    JSONPtr<JSONObject> root(new JSONObject());
    JSONPtr<JSONObject> level = root;
    for (int i = 0; i < kDeepLevels; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "level %d", i);
        level->SetStringMember(JSONKey::Intern("Name"), text);
        level->SetNumberMember(JSONKey::Intern("Depth"), i);
        level->SetNumberMember(JSONKey::Intern("Weight"), 0.25 * i);
        JSONPtr<JSONArray> flags = level->SetNewArrayMember(JSONKey::Intern("Flags"));
        flags->Append(JSONValuePtr(JSONBoolean::Get(i % 2 == 0)));
        flags->Append(JSONNumber::Create(i % 7));
        if (i + 1 < kDeepLevels) level = level->SetNewObjectMember(JSONKey::Intern("Child"));
    }
    return root;
}

constexpr int kLargeCopies = 40;

// Copies of the manifest's entries under 40 names: about 110 MB of text.
JSONPtr<JSONObject> BuildLargeDocument(const JSONPtr<JSONObject>& manifest) {
    JSONPtr<JSONObject> entries;
    manifest->GetObjectMember(JSONKey::Intern("Entries"), entries);
    JSONPtr<JSONObject> large(new JSONObject());
    for (int i = 0; i < kLargeCopies; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Catalogue%02d", i);
        large->SetMember(JSONKey::Intern(name), entries->Clone());
    }
    return large;
}

constexpr int kRecordCount = 5000;

// The common shape of exchanged data rather than the game's own: an array of
// records, each with scalars, a vector, a list of event objects that hold
// number lists, and a nested object of statistics. Deterministic, so that
// every run reads the same text.
tov::utf8string BuildStandardText() {
    std::string text = "{\"format\": \"records\", \"version\": 3, \"records\": [\n";
    char line[512];
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < kRecordCount; ++i) {
        std::snprintf(line, sizeof(line),
                      "{\"id\": %d, \"name\": \"record %05d\", \"active\": %s, "
                      "\"score\": %.6f, \"position\": [%.4f, %.4f, %.4f], "
                      "\"tags\": [\"t%u\", \"t%u\"], \"events\": [",
                      i, i, i % 3 == 0 ? "true" : "false", next() / 65536.0,
                      next() / 1000.0 - 8000.0, next() / 1000.0, next() / 3000.0, next() % 50,
                      next() % 50);
        text += line;
        for (int e = 0; e < 4; ++e) {
            std::snprintf(line, sizeof(line),
                          "%s{\"time\": %.3f, \"kind\": \"%s\", \"weight\": %u, "
                          "\"values\": [%u, %u, %u, %.2f, %.2f]}",
                          e == 0 ? "" : ", ", i * 1.5 + e * 0.125, e % 2 == 0 ? "onset" : "release",
                          next() % 1000, next() % 256, next() % 256, next() % 256, next() / 4096.0,
                          next() / 8192.0);
            text += line;
        }
        std::snprintf(line, sizeof(line),
                      "], \"stats\": {\"min\": %.5f, \"max\": %.5f, \"mean\": %.5f, "
                      "\"count\": %u, \"spread\": [%u, %u]}, \"note\": %s}%s\n",
                      next() / 100000.0, next() / 10000.0, next() / 50000.0, next() % 10000,
                      next() % 100, next() % 100, i % 7 == 0 ? "null" : "\"checked\"",
                      i + 1 < kRecordCount ? "," : "");
        text += line;
    }
    text += "]}\n";
    return tov::utf8string(text.c_str());
}

struct Fixture {
    Fixture() {
        standardText = BuildStandardText();
        manifest = BuildManifest();
        JSONWriteToString(manifest, text);
        deep = BuildDeepDocument();
        JSONWriteToString(deep, deepText);
    }
    // Made on first use only: a run that selects other benchmarks does not
    // pay for 110 MB of text.
    const tov::utf8string& LargeText() {
        if (large == nullptr) {
            large = BuildLargeDocument(manifest);
            JSONWriteToString(large, largeText);
        }
        return largeText;
    }
    tov::utf8string standardText;
    JSONPtr<JSONObject> manifest;
    tov::utf8string text;
    JSONPtr<JSONObject> deep;
    tov::utf8string deepText;
    JSONPtr<JSONObject> large;
    tov::utf8string largeText;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void ParseText(benchmark::State& state, const tov::utf8string& text) {
    for (auto _ : state) {
        const char* cursor = text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        if (value == nullptr) state.SkipWithError("the manifest did not parse");
        benchmark::DoNotOptimize(value.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

// The two halves of BM_ParseStandard apart, to see which one a change
// moves: building the tree (its freeing untimed), or freeing it (its
// building untimed).
void ParseHalf(benchmark::State& state, const tov::utf8string& text, bool timeFreeing) {
    for (auto _ : state) {
        const char* cursor = text.c_str();
        if (timeFreeing) state.PauseTiming();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        if (value == nullptr) state.SkipWithError("the manifest did not parse");
        if (timeFreeing) {
            state.ResumeTiming();
        } else {
            state.PauseTiming();
        }
        value = nullptr;
        if (!timeFreeing) state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_BuildStandard(benchmark::State& state) {
    ParseHalf(state, GetFixture().standardText, false);
}

void BM_FreeStandard(benchmark::State& state) {
    ParseHalf(state, GetFixture().standardText, true);
}

void BM_ParseManifest(benchmark::State& state) {
    ParseText(state, GetFixture().text);
}

void BM_ParseStandard(benchmark::State& state) {
    ParseText(state, GetFixture().standardText);
}

void WriteDocument(benchmark::State& state, const JSONValue* document,
                   const tov::utf8string& text) {
    for (auto _ : state) {
        tov::utf8string out;
        out.reserve(text.size());
        JSONWriteToString(document, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_WriteManifest(benchmark::State& state) {
    WriteDocument(state, GetFixture().manifest, GetFixture().text);
}

void BM_WriteDeep(benchmark::State& state) {
    WriteDocument(state, GetFixture().deep, GetFixture().deepText);
}

// Pages the thread has touched for the first time so far: each one a fault
// that maps and clears a page, the larger part of growing a large text.
double PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// As a caller writes a document it knows nothing about: the string starts
// empty and grows with the text.
void BM_WriteLarge(benchmark::State& state) {
    const tov::utf8string& text = GetFixture().LargeText();
    const double faults = PageFaults();
    for (auto _ : state) {
        tov::utf8string out;
        JSONWriteToString(GetFixture().large, out);
        if (out.size() != text.size()) state.SkipWithError("the text changed between writes");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["faults"] =
        benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void RapidJsonParse(benchmark::State& state, const tov::utf8string& text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        if (document.HasParseError()) state.SkipWithError("RapidJSON refused the manifest");
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_RapidJsonParseManifest(benchmark::State& state) {
    RapidJsonParse(state, GetFixture().text);
}

void BM_RapidJsonParseStandard(benchmark::State& state) {
    RapidJsonParse(state, GetFixture().standardText);
}

// The standard parse and RapidJSON's in alternating rounds (see the top).
constexpr int kStandardRounds = 15;
constexpr double kStandardRoundTime = 0.1;

// The same document, read from our text, written tab-indented.
void RapidJsonWrite(benchmark::State& state, const tov::utf8string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    const double faults = PageFaults();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent('\t', 1);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.counters["faults"] =
        benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_RapidJsonWriteLarge(benchmark::State& state) {
    RapidJsonWrite(state, GetFixture().LargeText());
}

void BM_RapidJsonWriteManifest(benchmark::State& state) {
    RapidJsonWrite(state, GetFixture().text);
}

void BM_RapidJsonWriteDeep(benchmark::State& state) {
    RapidJsonWrite(state, GetFixture().deepText);
}

}  // namespace

int main(int argc, char** argv) {
    JSONLibraryStartup();
    // Set up like the program's main thread (its library start-up gives it
    // its allocation caches) and like every engine thread.
    tov::MemoryManager::PerThreadInit();
    // Registered here rather than by the macros, so that the standard parse's
    // rounds run where its two rows ran (see the top), after the game's
    // manifest and before the writes.
    auto add = [](const char* name, bench::BenchmarkFunction function, benchmark::TimeUnit unit) {
        benchmark::RegisterBenchmark(name, function)->Unit(unit);
    };
    add("BM_ParseManifest", BM_ParseManifest, benchmark::kMillisecond);
    add("BM_WriteManifest", BM_WriteManifest, benchmark::kMillisecond);
    add("BM_RapidJsonParseManifest", BM_RapidJsonParseManifest, benchmark::kMillisecond);
    const bench::RatioPair standard = bench::PairedRounds(
        {"BM_ParseStandard", BM_ParseStandard},
        {"BM_RapidJsonParseStandard", BM_RapidJsonParseStandard}, 0.5, kStandardRounds,
        kStandardRoundTime, benchmark::kMillisecond);
    add("BM_BuildStandard", BM_BuildStandard, benchmark::kMillisecond);
    add("BM_FreeStandard", BM_FreeStandard, benchmark::kMillisecond);
    add("BM_RapidJsonWriteManifest", BM_RapidJsonWriteManifest, benchmark::kMillisecond);
    add("BM_WriteDeep", BM_WriteDeep, benchmark::kMicrosecond);
    add("BM_RapidJsonWriteDeep", BM_RapidJsonWriteDeep, benchmark::kMicrosecond);
    add("BM_WriteLarge", BM_WriteLarge, benchmark::kMillisecond);
    add("BM_RapidJsonWriteLarge", BM_RapidJsonWriteLarge, benchmark::kMillisecond);
    int result = bench::RunWithRatios(
        argc, argv,
        {{"BM_ParseManifest", "BM_RapidJsonParseManifest", 0.5},
         standard,
         {"BM_WriteManifest", "BM_RapidJsonWriteManifest", 0.5},
         {"BM_WriteDeep", "BM_RapidJsonWriteDeep", 0.5},
         {"BM_WriteLarge", "BM_RapidJsonWriteLarge", 0.5}});
    GetFixture().manifest = nullptr;
    GetFixture().deep = nullptr;
    GetFixture().large = nullptr;
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    return result;
}
