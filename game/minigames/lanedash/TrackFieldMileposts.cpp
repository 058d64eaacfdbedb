// The lane dash's mileposts and their distance signs.
#include "game/minigames/lanedash/TrackFieldMileposts.h"

#include <cstdio>

namespace tp = trackfield_property;

namespace {

// Keeps a fixed pool of posts and slides them toward a runner whose own line, m_base, stays still.
// Activate spawns the pool hidden, Reset sets the base and clears the counters, and
// PlaceInitialPosts lays out the marker and the first posts. Update then turns speed into metres,
// adds one post per interval travelled, moves the posts, scores those past the base and parks
// those beyond the edge for reuse. Handedness mirrors everything along y, so placing, moving and
// both position tests must agree on its sign.
constexpr const char* kPlateModel = "TQGame_TrackField_Milepost_Plate";
constexpr const char* kScoringModel = "TQGame_TrackField_Milepost_Scoring";
constexpr const char* kRainbowModel = "TQGame_TrackField_Milepost_Rainbow";
constexpr const char* kSignModel = "TQGame_TrackField_Sign_M";

}  // namespace

// The digit settings and the services are held by reference, so both must outlive this object. A
// null path becomes an empty string because std::string cannot be built from null.
TQTrackFieldMileposts::TQTrackFieldMileposts(ITQMinigameServices& services, const char* configPath,
                                             const TQTrackFieldMilepostDigitConfig& digits)
    : m_services(services), m_configPath(configPath != nullptr ? configPath : ""), m_digits(digits) {}

// The game deactivates the posts when it stops; at the session's end its
// pools release whatever remains.
TQTrackFieldMileposts::~TQTrackFieldMileposts() = default;

// Entities come back hidden with highlight and shadow off; the caller shows them once they stand
// where they belong.
MinigameEntityId TQTrackFieldMileposts::Spawn(const char* model, const TQTrackFieldPoint& at) {
    const MinigameEntityId entity = m_services.SpawnEntity(model);
    Place(entity, at);
    m_services.SetBoolProperty(entity, trackfield_property::kHighlight, false);
    m_services.SetBoolProperty(entity, trackfield_property::kShadowed, false);
    m_services.SetEntityVisible(entity, false);
    return entity;
}

void TQTrackFieldMileposts::Place(MinigameEntityId entity, const TQTrackFieldPoint& at) {
    m_services.SetPointProperty(entity, tp::kPosition, at.x, at.y, at.z);
}

// Resetting to the defaults first keeps values of an earlier read from lingering under the new
// one.
void TQTrackFieldMileposts::LoadConfig() {
    m_settings = TQTrackFieldMilepostSettings{};
    ReadMilepostSettings(m_services, m_configPath.c_str(), m_settings);
}

void TQTrackFieldMileposts::Activate() {
    // A second call would spawn another pool and lose the handles of the first, so an active set
    // is left alone.
    if (m_active) return;
    LoadConfig();
    m_marker = Post{};
    m_marker.scored = false;
    // The marker borrows its plate from SetMarkerEntity, while its rainbow and scoring entities
    // are spawned here. Deactivate relies on this split.
    m_marker.plate = m_markerEntity;
    m_services.SetEntityVisible(m_markerEntity, false);
    m_marker.rainbow = Spawn(kRainbowModel, {});
    m_marker.scoring = Spawn(kScoringModel, {});
    m_pool.clear();
    for (uint32_t i = 0; i < m_settings.postPoolSize; ++i) {
        Post post;
        post.poolIndex = int32_t(i);
        post.plate = Spawn(kPlateModel, {});
        post.rainbow = Spawn(kRainbowModel, {});
        post.scoring = Spawn(kScoringModel, {});
        m_pool.push_back(post);
    }
    // Parks every post and marks it inactive, which is how PlaceNextPost recognises a free one.
    for (Post& post : m_pool) HidePost(post);
    m_active = true;
}

void TQTrackFieldMileposts::Start(const TQTrackFieldPoint& position) {
    Activate();
    // Only y comes from the caller; x and z come from the settings, so Activate has to run first.
    m_base = {m_settings.posX, position.y, m_settings.posZ};
}

void TQTrackFieldMileposts::Reset(const TQTrackFieldPoint& position) {
    // The base must be set before ResetPosts, which puts the marker there.
    m_base = {m_settings.posX, position.y, m_settings.posZ};
    m_postsPlaced = 0;
    ResetPosts();
}

void TQTrackFieldMileposts::ResetPosts() {
    if (!m_active) return;
    m_travelled = m_postsPlaced = 0;
    m_sinceLastPost = m_nextPostDistance = 0.0f;
    // Tuning is read again for each reset, so a changed interval or edge applies without spawning
    // the entities anew.
    LoadConfig();
    // The pool keeps the size it was made with; a larger size read now
    // takes effect at the next activation.
    m_marker.position = m_base;
    m_marker.active = false;
    m_marker.scored = false;
    for (MinigameEntityId e : {m_marker.plate, m_marker.scoring, m_marker.rainbow})
        m_services.SetEntityVisible(e, false);
    Place(m_marker.plate, m_base);
    m_services.SetPointProperty(m_marker.plate, tp::kDirection, 0.0f, 0.0f, m_leftHanded ? 270.0f : 90.0f);
    for (Post& post : m_pool) HidePost(post);
}

void TQTrackFieldMileposts::PlaceInitialPosts() {
    // firstPostOffset is added in track units as it stands, unlike the post interval, which is in
    // metres and gets multiplied by kUnitsPerMetre.
    m_marker.position = {m_base.x, m_base.y + (m_leftHanded ? -1.0f : 1.0f) * m_settings.firstPostOffset,
                         m_base.z};
    m_marker.number = 0;
    m_marker.timer = 0.0f;
    m_marker.active = true;
    m_marker.scored = false;
    m_services.SetEntityVisible(m_marker.plate, true);
    m_services.SetEntityVisible(m_marker.scoring, false);
    m_services.SetEntityVisible(m_marker.rainbow, true);
    for (MinigameEntityId e : {m_marker.plate, m_marker.scoring, m_marker.rainbow}) Place(e, m_marker.position);
    // Posts continue from m_nextPostDistance, so the counters should be reset beforehand. With an
    // interval of 10 and a count of 3 they stand at 10, 20 and 30 metres.
    for (uint32_t i = 0; i < m_settings.initPostCount; ++i) PlaceNextPost();
}

void TQTrackFieldMileposts::PlaceNextPost() {
    if (m_pool.empty()) return;
    // Falls back to the last post when none is free: that post is taken from wherever it stands,
    // and BuildSign replaces its old sign.
    Post* post = &m_pool.back();
    for (Post& candidate : m_pool) {
        if (!candidate.active) {
            post = &candidate;
            break;
        }
    }
    m_nextPostDistance += m_settings.postInterval;
    // Distance still to run, in track units. With 9.5 m travelled, the post for 40 m goes (40 -
    // 9.5) * 20 = 610 units ahead of the base.
    const float ahead = (m_nextPostDistance - m_travelled) * kUnitsPerMetre;
    post->position = {m_base.x, m_base.y + (m_leftHanded ? -ahead : ahead), m_base.z};
    post->timer = 0.0f;
    post->number = int32_t(m_nextPostDistance);
    BuildSign(*post);
    post->active = true;
    post->scored = false;
    m_services.SetEntityVisible(post->plate, true);
    m_services.SetEntityVisible(post->scoring, false);
    m_services.SetEntityVisible(post->rainbow, true);
    for (MinigameEntityId e : {post->plate, post->scoring, post->rainbow}) Place(e, post->position);
    ++m_postsPlaced;
}

void TQTrackFieldMileposts::HidePost(Post& post) {
    ClearSign(post);
    post.active = false;
    // Counting a parked post as scored, besides inactive, keeps it from scoring until
    // PlaceNextPost clears the flag.
    post.scored = true;
    for (MinigameEntityId e : {post.plate, post.scoring, post.rainbow}) {
        m_services.SetEntityVisible(e, false);
        Place(e, kParking);
    }
    // Undoes the plate animation that ScorePost started, so the post is fresh when it is reused.
    m_services.ResetAnimation(post.plate);
}

// Posts travel toward negative y for a right-handed runner and toward positive y for a left-handed
// one, hence the swapped comparison. A post exactly on the line has not passed yet.
bool TQTrackFieldMileposts::HasPassed(const Post& post) const {
    return m_leftHanded ? m_base.y < post.position.y : m_base.y > post.position.y;
}

bool TQTrackFieldMileposts::IsBeyondEdge(const Post& post) const {
    return m_leftHanded ? post.position.y > m_settings.rightEdge : post.position.y < m_settings.leftEdge;
}

void TQTrackFieldMileposts::MovePost(Post& post, float d, float dt) {
    if (!post.active) return;
    // Converts metres back into track units, against the running direction.
    const float dy = (m_leftHanded ? 1.0f : -1.0f) * kUnitsPerMetre * d;
    post.position.y += dy;
    Place(post.plate, post.position);
    // The sign rides on its plate.
    for (MinigameEntityId entity : post.sign) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (m_services.GetPointProperty(entity, tp::kPosition, x, y, z))
            m_services.SetPointProperty(entity, tp::kPosition, x, y + dy, z);
    }
    Place(post.scoring, {post.position.x + 0.1f, post.position.y, post.position.z});
    // These starting values leave the rainbow at the post's own height if the lookups below do not
    // fill them in.
    float cx = 0.0f, cy = 0.0f, centre = 0.0f, scale = 1.0f;
    m_services.GetNodeWorldPosition(post.plate, "Center", cx, cy, centre);
    m_services.GetFloatProperty(post.plate, tp::kScale, scale);
    Place(post.rainbow, {post.position.x, post.position.y, post.position.z + centre * scale});
    if (post.scored) post.timer += dt;
}

void TQTrackFieldMileposts::ScorePost(Post& post, bool marker) {
    // Set before the callback runs, so the same post cannot score twice.
    post.scored = true;
    m_services.RestartAnimation(post.plate);
    // The marker's own number is 0, so it reports a fixed 100 instead.
    if (m_scored) m_scored(marker ? 100 : post.number, marker);
    m_services.PostSoundEvent("Play_MST_meter");
    m_services.SetEntityVisible(post.scoring, true);
    m_services.ResetAnimation(post.scoring);
    m_services.RestartAnimation(post.scoring);
}

void TQTrackFieldMileposts::Update(float speed, float dt) {
    const float d = speed * dt / kUnitsPerMetre;
    if (m_marker.active) {
        MovePost(m_marker, d, dt);
        if (IsBeyondEdge(m_marker)) {
            m_services.SetEntityVisible(m_marker.plate, false);
            m_marker.active = false;
        } else if (HasPassed(m_marker) && !m_marker.scored) {
            ScorePost(m_marker, true);
        }
    }
    // The remainder carries over, so spacing does not drift with frame length: at an interval of
    // 10, 9.5 plus 1 places one post and keeps 0.5. A long frame may place several.
    m_sinceLastPost += d;
    // The interval is above 0 (its reader refuses less), so this ends.
    while (m_sinceLastPost >= m_settings.postInterval) {
        PlaceNextPost();
        m_sinceLastPost -= m_settings.postInterval;
    }
    // Must follow the placing above. New posts are laid out against the old distance and then
    // moved by d with the rest: 610 units less 20 gives 590, which is (40 - 10.5) * 20.
    m_travelled += d;
    for (Post& post : m_pool) {
        MovePost(post, d, dt);
        // Scoring comes before the edge test, so a post that crosses both in one long frame still
        // counts.
        if (post.active && !post.scored && HasPassed(post)) ScorePost(post, false);
        if (post.active && IsBeyondEdge(post)) HidePost(post);
    }
}

void TQTrackFieldMileposts::BuildSign(Post& post) {
    ClearSign(post);
    // Sign parts are spawned far off and hidden, then shown only after the layout below has placed
    // them.
    const TQTrackFieldPoint away{-10000.0f, 0.0f, 0.0f};
    auto add = [&](const char* model) {
        const MinigameEntityId entity = Spawn(model, away);
        m_services.SetFloatProperty(entity, tp::kScale, m_digits.scale);
        post.sign.push_back(entity);
        post.signModels.push_back(model);
    };
    add(kSignModel);
    // Least significant first, at most four digits (10000 m shows 0000).
    int32_t number = post.number < 0 ? 0 : post.number;
    for (int32_t k = 0; k < 4; ++k) {
        char model[40];
        std::snprintf(model, sizeof model, "TQGame_TrackField_D%d", number % 10);
        add(model);
        number /= 10;
        // Checked after adding, so the number 0 still gets one digit.
        if (number == 0) break;
    }
    // Laid out across the plate, centred.
    const float g = m_digits.gap, w = m_digits.width;
    const size_t n = post.sign.size();
    const float total = g * float(n - 1) + w * float(n);
    for (size_t i = 0; i < n; ++i) {
        // The first part gets the largest x. With three parts, width 10 and gap 2, the total is 34
        // and the offsets are 12, 0 and -12. The sign thus runs from the "M" down in x, units
        // digit next to it.
        const float x = total / 2 - float(i) * w - w / 2 - float(i) * g;
        Place(post.sign[i], {post.position.x + x, post.position.y, post.position.z + w / 2});
        m_services.SetEntityVisible(post.sign[i], true);
    }
}

void TQTrackFieldMileposts::ClearSign(Post& post) {
    for (MinigameEntityId entity : post.sign) {
        m_services.SetEntityVisible(entity, false);
        m_services.DespawnEntity(entity);
    }
    post.sign.clear();
    post.signModels.clear();
}

void TQTrackFieldMileposts::Deactivate() {
    for (Post& post : m_pool) {
        ClearSign(post);
        for (MinigameEntityId e : {post.plate, post.scoring, post.rainbow}) m_services.DespawnEntity(e);
    }
    m_pool.clear();
    // The marker's plate is not despawned, since it belongs to whoever passed it to
    // SetMarkerEntity; the next Activate picks it up again from m_markerEntity.
    m_services.DespawnEntity(m_marker.scoring);
    m_services.DespawnEntity(m_marker.rainbow);
    m_marker = Post{};
    m_active = false;
}
