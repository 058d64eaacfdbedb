/*
 * Turns the "Rules" objects of an unlock entry into rule objects and judges them against a
 * player's context. CreateRule picks a class by "RuleName" and loads it before handing it out; the
 * caller later asks Passes, which may happen long after loading. The points, rank and dependency
 * rules read the context or the database on each call, while the statistics rule looks up its
 * statistic once, in Load. The operators are shared, but an unknown one makes a points comparison
 * hold and a statistics rule fail.
 */
#include "game/career/events/TQCareerRules.h"

#include <cstring>

#include "data/database/DatabaseService.h"
#include "data/modules/TQUnlocks.h"
#include "game/career/TQCareerWorld.h"
#include "tov/Log/Log.h"
#include "tov/System/TextHelpers.h"

namespace {

JSONKeyPtr RKey(const char* name) { return JSONKey::Intern(name); }

bool RuleBool(const JSONObject& rule, const char* name, bool& out) {
    return rule.GetBoolMember(RKey(name), out);
}

uint64_t RulePoints(const JSONObject& rule, const char* name) {
    return TQCareerNumbers::GetCount(&rule, name);
}

// Missing or misspelt text ends as kNoOperator, and each rule decides what that means for it.
int32_t RuleOperator(const JSONObject& rule) {
    tov::utf8string text;
    rule.GetStringMember(RKey("OperatorType"), text);
    return TQCareerRules::ParseOperator(text.c_str());
}

// Pending or unlocked for the player.
bool IsHeld(const TQUnlockRuleContext& context, const char* key) {
    // Without a database or a key nothing counts as held, so a rule that wants the unlock fails.
    if (context.database == nullptr || key == nullptr || key[0] == '\0') return false;
    DatabaseService& database = *context.database;
    return TQUnlocks::FindPendingEntry(database, context.player, key, "") != nullptr ||
           TQUnlocks::IsRecorded(database, context.player, key, "");
}

// The match is exact and case-sensitive. The codes are those of GetPlayerGuitarClass; 255 marks a
// name that is neither, and the statistics rule then stops loading.
int32_t ClassFromName(const tov::utf8string& name) {
    if (std::strcmp(name.c_str(), "Standard") == 0) return 1;
    if (std::strcmp(name.c_str(), "Bass") == 0) return 2;
    return 255;
}

template <typename Number>
bool CompareOrdered(int32_t op, Number left, Number right) {
    // An unknown code fails here, so Compare must filter such codes out before it calls this.
    switch (op) {
        case TQCareerRules::kGreater: return left > right;
        case TQCareerRules::kGreaterOrEqual: return left >= right;
        case TQCareerRules::kLess: return left < right;
        case TQCareerRules::kLessOrEqual: return left <= right;
        case TQCareerRules::kEqual: return left == right;
        case TQCareerRules::kNotEqual: return left != right;
        default: return false;
    }
}

}  // namespace

int32_t TQCareerRules::ParseOperator(const char* text) {
    if (text == nullptr || text[0] == '\0') return kNoOperator;
    // The order must follow the Operator enum, because the index plus one is the code: ">=" stands
    // at index 1 and gives kGreaterOrEqual, 2.
    static const char* const kTexts[] = {">", ">=", "<", "<=", "==", "!="};
    for (int32_t i = 0; i < 6; ++i) {
        if (tov::Stricmp(text, kTexts[i]) == 0) return i + 1;
    }
    return kNoOperator;
}

bool TQCareerRules::Compare(int32_t op, uint64_t left, uint64_t right) {
    // Checked before CompareOrdered, whose default would turn a rule without an operator from
    // holding into failing.
    if (op < kGreater || op > kNotEqual) return true;
    return CompareOrdered(op, left, right);
}

// The output is written only on success, so a caller's previous text survives a missing or empty
// name.
bool TQCareerRules::ReadRuleName(const JSONObject& rule, tov::utf8string& out) {
    tov::utf8string name;
    if (!rule.GetStringMember(RKey("RuleName"), name) || name.empty()) return false;
    out = name;
    return true;
}

std::unique_ptr<ITQUnlockRule> TQCareerRules::CreateRule(const TQUnlockRuleContext& context,
                                                         const JSONObject& rule) {
    tov::utf8string name;
    if (!ReadRuleName(rule, name)) return nullptr;
    const char* text = name.c_str();
    if (std::strcmp(text, "RuleUnlockedDependency") == 0) {
        auto built = std::make_unique<TQUnlockRule_UnlockedDependency>();
        built->Load(rule);
        return built;
    }
    if (std::strcmp(text, "RuleFretvaultPointsOperator") == 0) {
        auto built = std::make_unique<TQUnlockRule_FretvaultPointsOperator>();
        built->Load(rule);
        return built;
    }
    if (std::strcmp(text, "RuleJourneysFVPOperator") == 0) {
        auto built = std::make_unique<TQUnlockRule_JourneysFVPOperator>();
        built->Load(rule);
        return built;
    }
    if (std::strcmp(text, "RuleRankAchieved") == 0) {
        auto built = std::make_unique<TQUnlockRule_RankAchieved>();
        built->Load(rule);
        return built;
    }
    if (std::strcmp(text, "RuleProfileStatOperator") == 0) {
        auto built = std::make_unique<TQUnlockRule_ProfileStatOperator>();
        built->Load(context, rule);
        return built;
    }
    if (std::strcmp(text, "RuleLockedDependency") == 0) {
        auto built = std::make_unique<TQUnlockRule_LockedDependency>();
        built->Load(rule);
        return built;
    }
    // An unknown name yields null, so callers have to check the result before use.
    return nullptr;
}

// ---- Dependencies on other unlocks.

void TQUnlockRule_UnlockedDependency::Load(const JSONObject& rule) {
    rule.GetStringMember(RKey("UnlockKey"), m_unlockKey);
    const JSONValuePtr any = rule.GetMember(RKey("AnyUnlockKey"));
    // The array is kept by pointer, not copied, so its elements are read from the rule's own JSON
    // at each evaluation.
    if (any != nullptr && any->AsArray() != nullptr) m_anyUnlockKey = JSONArrayPtr(any->AsArray());
}

bool TQUnlockRule_UnlockedDependency::Passes(const TQUnlockRuleContext& context) {
    // A single "UnlockKey" takes precedence and "AnyUnlockKey" is then ignored. With neither of
    // them the rule fails.
    if (!m_unlockKey.empty()) return IsHeld(context, m_unlockKey.c_str());
    if (m_anyUnlockKey == nullptr) return false;
    for (uint32_t i = 0; i < m_anyUnlockKey->GetCount(); ++i) {
        const JSONValuePtr element = m_anyUnlockKey->GetAt(i);
        // Elements that are not strings are passed over; the first held key is enough.
        const JSONString* key = element != nullptr ? element->AsString() : nullptr;
        if (key != nullptr && IsHeld(context, key->GetText())) return true;
    }
    return false;
}

void TQUnlockRule_LockedDependency::Load(const JSONObject& rule) {
    if (!rule.GetStringMember(RKey("UnlockKey"), m_unlockKey)) return;
    RuleBool(rule, "SkipWhenMissing", m_skipWhenMissing);
    RuleBool(rule, "LockedWhenMissing", m_lockedWhenMissing);
}

// The rule holds while the key is neither pending nor unlocked. A key without a static entry is
// settled first: by default it passes, and m_skipWhenMissing wins if both flags are set. With both
// flags false the held check still decides.
bool TQUnlockRule_LockedDependency::Passes(const TQUnlockRuleContext& context) {
    if (context.database == nullptr) return m_skipWhenMissing;
    if (TQUnlocks::GetStaticUnlockEntry(*context.database, m_unlockKey.c_str()) == nullptr) {
        if (m_skipWhenMissing) return true;
        if (m_lockedWhenMissing) return false;
    }
    return !IsHeld(context, m_unlockKey.c_str());
}

// ---- Points and rank.

void TQUnlockRule_FretvaultPointsOperator::Load(const JSONObject& rule) {
    m_fretvaultPoints = RulePoints(rule, "FretvaultPoints");
    m_operator = RuleOperator(rule);
    // Kept as written (it holds whatever the points), but said once here so
    // that a misspelt operator in the data can be found.
    if (m_operator == TQCareerRules::kNoOperator)
        TOV_LOG(tov::kLogErr1, "career: a points rule has no known OperatorType and always holds");
}

bool TQUnlockRule_FretvaultPointsOperator::Passes(const TQUnlockRuleContext& context) {
    // A negative balance is raised to 0 before the cast; otherwise -1 would become the largest
    // unsigned value and satisfy ">= 5000".
    const uint64_t points = context.points > 0 ? static_cast<uint64_t>(context.points) : 0;
    return TQCareerRules::Compare(m_operator, points, m_fretvaultPoints);
}

void TQUnlockRule_JourneysFVPOperator::Load(const JSONObject& rule) {
    // The base part also reads the operator, which both comparisons of this rule then share.
    TQUnlockRule_FretvaultPointsOperator::Load(rule);
    m_journeysFretvaultPoints = RulePoints(rule, "JourneysFretvaultPoints");
}

bool TQUnlockRule_JourneysFVPOperator::Passes(const TQUnlockRuleContext& context) {
    const uint64_t total =
        context.database != nullptr ? context.database->GetFretvaultPoints(context.player, 3) : 0;
    // Both limits must hold under the same operator. With ">=", 5000 journey points and 2000
    // points, a total of 6000 and a balance of 1500 fail on the second half.
    return TQCareerRules::Compare(m_operator, total, m_journeysFretvaultPoints) &&
           TQUnlockRule_FretvaultPointsOperator::Passes(context);
}

void TQUnlockRule_RankAchieved::Load(const JSONObject& rule) {
    // A missing index becomes 0, which any recorded rank reaches. A negative one wraps, -1 to
    // 4294967295, which is above every int32_t rank and so is never reached.
    m_rankIndex = static_cast<uint32_t>(TQCareerNumbers::GetInt32(&rule, "RankIndex"));
}

bool TQUnlockRule_RankAchieved::Passes(const TQUnlockRuleContext& context) {
    // A player without a rank record has reached no rank at all.
    if (context.rank < 0) return false;
    return static_cast<uint32_t>(context.rank) >= m_rankIndex;
}

// ---- Profile statistics.

void TQUnlockRule_ProfileStatOperator::Load(const TQUnlockRuleContext& context,
                                            const JSONObject& rule) {
    rule.GetStringMember(RKey("Path"), m_path);
    tov::utf8string className;
    if (!rule.GetStringMember(RKey("GuitarClass"), className)) return;
    const int32_t guitarClass = ClassFromName(className);
    if (guitarClass == 255 || context.database == nullptr) return;
    const JSONObjectPtr stats = context.database->GetProfileStats(context.player, guitarClass);
    if (stats == nullptr || m_path.empty()) return;
    // The statistic found now is the one judged later; Passes does not look at its own context, so
    // the player and class are fixed here.
    m_statistic = JSONValuePtr(stats->FindPath(m_path.c_str()));
    if (m_statistic == nullptr) return;
    // The statistic's type decides how "Value" is read. A numeric statistic with the text "10" as
    // its value is not converted, and the rule stays unusable.
    const int32_t type = m_statistic->GetType();
    bool read = false;
    if (type == kJSONTypeBoolean) {
        read = RuleBool(rule, "Value", m_boolValue);
    } else if (type == kJSONTypeNumber) {
        double value = 0.0;
        read = TQCareerNumbers::GetNumber(&rule, "Value", value);
        if (read) m_numberValue = static_cast<float>(value);
    } else if (type == kJSONTypeString) {
        read = rule.GetStringMember(RKey("Value"), m_stringValue) && !m_stringValue.empty();
    }
    if (!read) return;
    // Set only after the expected value was read, so a nonzero type means that the statistic and
    // the value are both there and of one kind.
    m_valueType = type;
    m_operator = RuleOperator(rule);
}

bool TQUnlockRule_ProfileStatOperator::Passes(const TQUnlockRuleContext&) {
    if (m_valueType == 0 || m_statistic == nullptr) return false;
    if (m_operator == TQCareerRules::kNoOperator) return false;
    if (m_valueType == kJSONTypeNumber) {
        const JSONNumber* number = m_statistic->AsNumber();
        // Both sides are narrowed to float. Comparing a double 0.1 with the stored float 0.1 would
        // make "==" fail.
        return number != nullptr &&
               CompareOrdered(m_operator, static_cast<float>(number->GetValue()), m_numberValue);
    }
    if (m_valueType == kJSONTypeBoolean) {
        const JSONBoolean* flag = m_statistic->AsBoolean();
        if (flag == nullptr) return false;
        // Truth values and texts know only "==" and "!="; an ordering operator such as ">" makes
        // the rule fail.
        if (m_operator == TQCareerRules::kEqual) return flag->GetValue() == m_boolValue;
        if (m_operator == TQCareerRules::kNotEqual) return flag->GetValue() != m_boolValue;
        return false;
    }
    const JSONString* text = m_statistic->AsString();
    if (text == nullptr) return false;
    const bool same = std::strcmp(text->GetText(), m_stringValue.c_str()) == 0;
    if (m_operator == TQCareerRules::kEqual) return same;
    if (m_operator == TQCareerRules::kNotEqual) return !same;
    return false;
}
