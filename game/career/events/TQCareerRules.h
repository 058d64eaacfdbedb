// The unlock rule language: the six rule kinds of a static unlock entry's
// "Rules", their operators, and the factory that the unlock module's rule
// lists build through the career port. A rule reads the context it is
// judged against at evaluation time; a statistics rule keeps the statistic
// it found when it was loaded.
#pragma once

#include <cstdint>
#include <memory>

#include "data/json/JSON.h"
#include "data/modules/TQModulePorts.h"
#include "tov/Strings/utf8string.h"

namespace TQCareerRules {

enum Operator : int32_t {
    kNoOperator = 0,
    kGreater = 1,
    kGreaterOrEqual = 2,
    kLess = 3,
    kLessOrEqual = 4,
    kEqual = 5,
    kNotEqual = 6,
};

// ">" ">=" "<" "<=" "==" "!=" in any case; anything else (null too) 0.
int32_t ParseOperator(const char* text);
// Unsigned comparison; a code that is no operator holds.
bool Compare(int32_t op, uint64_t left, uint64_t right);
// True when "RuleName" is a non-empty string.
bool ReadRuleName(const JSONObject& rule, tov::utf8string& out);
// A loaded rule of a known "RuleName", or null.
std::unique_ptr<ITQUnlockRule> CreateRule(const TQUnlockRuleContext& context,
                                          const JSONObject& rule);

}  // namespace TQCareerRules

class TQUnlockRule_UnlockedDependency final : public ITQUnlockRule {
public:
    void Load(const JSONObject& rule);
    bool Passes(const TQUnlockRuleContext& context) override;

private:
    tov::utf8string m_unlockKey;
    JSONArrayPtr m_anyUnlockKey;
};

class TQUnlockRule_LockedDependency final : public ITQUnlockRule {
public:
    void Load(const JSONObject& rule);
    bool Passes(const TQUnlockRuleContext& context) override;

private:
    tov::utf8string m_unlockKey;
    bool m_skipWhenMissing = true;
    bool m_lockedWhenMissing = false;
};

class TQUnlockRule_FretvaultPointsOperator : public ITQUnlockRule {
public:
    void Load(const JSONObject& rule);
    bool Passes(const TQUnlockRuleContext& context) override;

protected:
    int32_t m_operator = TQCareerRules::kNoOperator;
    uint64_t m_fretvaultPoints = 0;
};

class TQUnlockRule_JourneysFVPOperator final : public TQUnlockRule_FretvaultPointsOperator {
public:
    void Load(const JSONObject& rule);
    bool Passes(const TQUnlockRuleContext& context) override;

private:
    uint64_t m_journeysFretvaultPoints = 0;
};

class TQUnlockRule_RankAchieved final : public ITQUnlockRule {
public:
    void Load(const JSONObject& rule);
    bool Passes(const TQUnlockRuleContext& context) override;

private:
    uint32_t m_rankIndex = 0;
};

class TQUnlockRule_ProfileStatOperator final : public ITQUnlockRule {
public:
    void Load(const TQUnlockRuleContext& context, const JSONObject& rule);
    bool Passes(const TQUnlockRuleContext& context) override;

private:
    int32_t m_operator = TQCareerRules::kNoOperator;
    tov::utf8string m_path;
    int32_t m_valueType = 0;
    JSONValuePtr m_statistic;
    bool m_boolValue = false;
    float m_numberValue = 0.0f;
    tov::utf8string m_stringValue;
};
