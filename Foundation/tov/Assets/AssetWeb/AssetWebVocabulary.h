// The asset-web vocabulary: the namespace and the predicate texts that the
// metadata files and the program share, compared byte for byte.
#pragma once

// Literal constants rather than texts filled in at start-up: they never
// change, need no allocation and are valid before the foundation starts.
#define TOV_ASSET_WEB_NAMESPACE "http://fretvault.org/ns/aweb/1.0/"

namespace tov {

inline constexpr char kAssetWebNamespace[] = TOV_ASSET_WEB_NAMESPACE;

// Asset properties, each kept in the table of the same name.
inline constexpr char kAssetWebName[] = TOV_ASSET_WEB_NAMESPACE "name";
inline constexpr char kAssetWebRelPath[] = TOV_ASSET_WEB_NAMESPACE "relpath";
inline constexpr char kAssetWebCanonical[] = TOV_ASSET_WEB_NAMESPACE "canonical";
inline constexpr char kAssetWebLLID[] = TOV_ASSET_WEB_NAMESPACE "llid";
inline constexpr char kAssetWebLogPath[] = TOV_ASSET_WEB_NAMESPACE "logpath";

// Tagging: "label" and "class" also register the object as a user or an
// enumeration tag.
inline constexpr char kAssetWebTag[] = TOV_ASSET_WEB_NAMESPACE "tag";
inline constexpr char kAssetWebLabel[] = TOV_ASSET_WEB_NAMESPACE "label";
inline constexpr char kAssetWebClass[] = TOV_ASSET_WEB_NAMESPACE "class";

// Subjects and predicates of the tag lists.
inline constexpr char kAssetWebStdTags[] = TOV_ASSET_WEB_NAMESPACE "std-tags/";
inline constexpr char kAssetWebStdTagsValue[] = TOV_ASSET_WEB_NAMESPACE "std-tags/value";
inline constexpr char kAssetWebUserTags[] = TOV_ASSET_WEB_NAMESPACE "user-tags/";
inline constexpr char kAssetWebUserTagsValue[] = TOV_ASSET_WEB_NAMESPACE "user-tags/value";
inline constexpr char kAssetWebUserEnums[] = TOV_ASSET_WEB_NAMESPACE "user-enums/";
inline constexpr char kAssetWebUserEnumsValue[] = TOV_ASSET_WEB_NAMESPACE "user-enums/value";

// Installation and author ids.
inline constexpr char kAssetWebIds[] = TOV_ASSET_WEB_NAMESPACE "ids";
inline constexpr char kAssetWebIdsInstance[] = TOV_ASSET_WEB_NAMESPACE "ids/instance";
inline constexpr char kAssetWebIdsAuthor[] = TOV_ASSET_WEB_NAMESPACE "ids/author";

// Checkpoint entries; a file's hash is stored under the namespace + its name.
inline constexpr char kAssetWebCheckpoint[] = TOV_ASSET_WEB_NAMESPACE "ckpt";
inline constexpr char kAssetWebCheckpointVersion[] = TOV_ASSET_WEB_NAMESPACE "ckpt/version";
inline constexpr char kAssetWebCheckpointSuccess[] = TOV_ASSET_WEB_NAMESPACE "ckpt/success";
inline constexpr char kAssetWebCheckpointHash[] = TOV_ASSET_WEB_NAMESPACE "ckpt/hash";

}  // namespace tov
