/*
 * Tells where the parts of the map screen stand, by looking up fixed rectangles. Each lookup turns
 * a resolution class into one of four table positions through tableIndex. The forms without a
 * class ask PlatformInterface1 for the current one and pass it on. The tables are constants and no
 * state is kept, so calls may come in any order.
 */
#include "scene/StorySelectionLayout.h"

#include "platform/PlatformInterface1.h"

namespace scene::layout {

namespace {

// Tables are kept for classes 0, 1, 4 and 6, in that order.
int tableIndex(int resolutionClass) {
    // This index serves the scene, region and button tables alike, so they must all keep the same
    // order. Class 4 reads the third entry, and an unlisted class such as 7 reads the fourth.
    switch (resolutionClass) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 4:
        return 2;
    default:
        return 3;
    }
}

// The icon scale is the map width over 420: 945 / 420 = 2.25 in the last row.
constexpr SceneLayout kScenes[] = {
    {480, 320, 284, 49, 30, 36, 420, 248, 1.0f, 32},
    {568, 320, 284, 49, 74, 36, 420, 248, 1.0f, 32},
    {1024, 768, 696, 98, 21, 94, 982, 580, 982.0f / 420.0f, 75},
    {1280, 720, 639, 110, 167, 81, 945, 558, 2.25f, 72},
};

// Region buttons relative to the map origin. Classes 0 and 1 share the 420 x 248 map, and
// so its buttons.
constexpr Box kRegionsSmall[kRegionCount] = {
    {341, 55, 381, 85},   {264, 137, 304, 167}, {223, 185, 263, 215}, {181, 179, 221, 209},
    {139, 182, 179, 212}, {97, 159, 137, 189},  {92, 191, 132, 221},  {38, 187, 78, 217}};
constexpr Box kRegions4[kRegionCount] = {
    {796, 128, 890, 198}, {618, 320, 712, 390}, {520, 432, 614, 502}, {422, 418, 516, 488},
    {324, 426, 418, 496}, {226, 372, 320, 442}, {216, 446, 310, 516}, {88, 436, 182, 506}};
constexpr Box kRegions6[kRegionCount] = {
    {766, 124, 856, 192}, {594, 308, 684, 376}, {500, 416, 590, 484}, {406, 402, 496, 470},
    {312, 410, 402, 478}, {218, 358, 308, 426}, {206, 430, 296, 498}, {86, 420, 176, 488}};
constexpr const Box* kRegions[4] = {kRegionsSmall, kRegionsSmall, kRegions4, kRegions6};

// Both arrays are indexed by tableIndex. The out box is the button's place beyond the screen edge.
struct ButtonBoxes {
    int tag;
    Box normal[4];
    Box out[4];
};

// A button's out box has the same size as its normal one, so sliding needs only a change of
// position. Tag 42 in the first layout is 92 x 26 in both, and its out box begins at x = 480, just
// where the screen ends.
constexpr ButtonBoxes kButtons[] = {
    {42,
     {{377, 5, 469, 31}, {465, 5, 557, 31}, {818, 10, 1002, 62}, {1048, 11, 1255, 70}},
     {{480, -26, 572, 0}, {568, -26, 660, 0}, {1024, -52, 1208, 0}, {1280, -59, 1487, 0}}},
    {31,
     {{377, 289, 469, 315}, {465, 289, 557, 315}, {818, 706, 1002, 758}, {1048, 651, 1255, 710}},
     {{480, 320, 572, 346}, {568, 320, 660, 346}, {1024, 768, 1208, 820}, {1280, 720, 1487, 779}}},
    {30,
     {{58, 289, 103, 315}, {58, 289, 103, 315}, {116, 706, 206, 758}, {130, 651, 232, 710}},
     {{2, 320, 47, 346}, {2, 320, 47, 346}, {4, 768, 94, 820}, {3, 720, 105, 779}}},
    {29,
     {{11, 289, 56, 315}, {11, 289, 56, 315}, {22, 706, 112, 758}, {25, 651, 127, 710}},
     {{-45, 320, 0, 346}, {-45, 320, 0, 346}, {-90, 768, 0, 820}, {-102, 720, 0, 779}}},
    {28,
     {{11, 5, 103, 31}, {11, 5, 103, 31}, {22, 10, 206, 62}, {25, 11, 232, 70}},
     {{-92, -26, 0, 0}, {-92, -26, 0, 0}, {-184, -52, 0, 0}, {-207, -59, 0, 0}}},
};

} // namespace

const SceneLayout& sceneLayout(int resolutionClass) {
    return kScenes[tableIndex(resolutionClass)];
}

const SceneLayout& sceneLayout() {
    return sceneLayout(PlatformInterface1::resolution());
}

Box regionButtonBox(int region, int resolutionClass) {
    if (region < 1 || region > kRegionCount) {
        region = 1;
    }
    // Regions count from 1 and the table from 0: region 8 in class 4 reads kRegions4[7], whose
    // left edge is 88.
    return kRegions[tableIndex(resolutionClass)][region - 1];
}

Box regionButtonBox(int region) {
    return regionButtonBox(region, PlatformInterface1::resolution());
}

Box menuButtonBox(int tag, bool out, int resolutionClass) {
    for (const ButtonBoxes& b : kButtons) {
        if (b.tag == tag) {
            const int i = tableIndex(resolutionClass);
            return out ? b.out[i] : b.normal[i];
        }
    }
    return {0, 0, 0, 0};
}

Box menuButtonBox(int tag, bool out) {
    return menuButtonBox(tag, out, PlatformInterface1::resolution());
}

} // namespace scene::layout
