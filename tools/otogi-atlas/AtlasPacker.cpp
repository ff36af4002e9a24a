#include "AtlasPacker.h"

#include <algorithm>
#include <climits>
#include <numeric>

namespace atlas {

namespace {

// Sheet widths tried go up in steps of this many pixels.
constexpr int kWidthStep = 16;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(const Box& o) const {
        return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
    }
    bool overlaps(const Box& o) const {
        return o.x < x + w && x < o.x + o.w && o.y < y + h && y < o.y + o.h;
    }
};

// Maximal free rectangles: each placement goes where it leaves the shortest side over
// (best short side fit), and the free rectangles it cuts are split into the maximal ones
// that remain.
class FreeSpace {
public:
    FreeSpace(int w, int h) { free_.push_back(Box{0, 0, w, h}); }

    // Where a w × h cell goes, or false when it fits nowhere.
    bool place(int w, int h, Box* out) {
        int bestShort = INT_MAX, bestLong = INT_MAX;
        Box best;
        for (const Box& f : free_) {
            if (f.w < w || f.h < h) {
                continue;
            }
            const int dw = f.w - w, dh = f.h - h;
            const int shortSide = std::min(dw, dh), longSide = std::max(dw, dh);
            if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong) ||
                (shortSide == bestShort && longSide == bestLong &&
                 (f.y < best.y || (f.y == best.y && f.x < best.x)))) {
                bestShort = shortSide;
                bestLong = longSide;
                best = Box{f.x, f.y, w, h};
            }
        }
        if (bestShort == INT_MAX) {
            return false;
        }
        cut(best);
        *out = best;
        return true;
    }

private:
    void cut(const Box& used) {
        std::vector<Box> next;
        for (const Box& f : free_) {
            if (!f.overlaps(used)) {
                next.push_back(f);
                continue;
            }
            if (used.x > f.x) {
                next.push_back(Box{f.x, f.y, used.x - f.x, f.h});
            }
            if (used.x + used.w < f.x + f.w) {
                next.push_back(Box{used.x + used.w, f.y, f.x + f.w - used.x - used.w, f.h});
            }
            if (used.y > f.y) {
                next.push_back(Box{f.x, f.y, f.w, used.y - f.y});
            }
            if (used.y + used.h < f.y + f.h) {
                next.push_back(Box{f.x, used.y + used.h, f.w, f.y + f.h - used.y - used.h});
            }
        }
        // Only maximal rectangles stay.
        free_.clear();
        for (size_t i = 0; i < next.size(); ++i) {
            bool inside = false;
            for (size_t j = 0; j < next.size() && !inside; ++j) {
                inside = i != j && next[j].contains(next[i]) &&
                         (!next[i].contains(next[j]) || j < i); // of two equal ones keep one
            }
            if (!inside) {
                free_.push_back(next[i]);
            }
        }
    }

    std::vector<Box> free_;
};

// Tries to put every cell (in order) on a w × h sheet; the placed ones go to *placed.
bool packAll(int w, int h, const std::vector<size_t>& order, const std::vector<Box>& cells,
             std::vector<std::pair<size_t, Box>>* placed) {
    FreeSpace space(w, h);
    placed->clear();
    bool all = true;
    for (size_t i : order) {
        Box b;
        if (space.place(cells[i].w, cells[i].h, &b)) {
            placed->push_back({i, b});
        } else {
            all = false;
        }
    }
    return all;
}

// The smallest sheet (by area, then by its longer side, the wider first) that takes every
// cell in order: each width from the widest cell up to maxSide is tried with all the height
// allowed, and the sheet is cut to what the cells use. False when no width takes them all.
bool smallestSheet(int maxSide, const std::vector<size_t>& order, const std::vector<Box>& cells,
                   int* width, int* height, std::vector<std::pair<size_t, Box>>* placed) {
    int widest = 0;
    for (size_t i : order) {
        widest = std::max(widest, cells[i].w);
    }
    long bestArea = -1;
    int bestW = 0, bestH = 0;
    std::vector<std::pair<size_t, Box>> trial;
    for (int w = widest;; w = std::min(w + kWidthStep, maxSide)) {
        if (packAll(w, maxSide, order, cells, &trial)) {
            int usedW = 0, usedH = 0;
            for (const auto& p : trial) {
                usedW = std::max(usedW, p.second.x + p.second.w);
                usedH = std::max(usedH, p.second.y + p.second.h);
            }
            const long area = long(usedW) * usedH;
            const int side = std::max(usedW, usedH), bestSide = std::max(bestW, bestH);
            if (bestArea < 0 || area < bestArea || (area == bestArea && side < bestSide) ||
                (area == bestArea && side == bestSide && usedW > bestW)) {
                bestArea = area;
                bestW = usedW;
                bestH = usedH;
                *placed = trial;
            }
        }
        if (w >= maxSide) {
            break;
        }
    }
    if (bestArea < 0) {
        return false;
    }
    *width = bestW;
    *height = bestH;
    return true;
}

} // namespace

bool AtlasPacker::fits(int width, int height) const {
    return width > 0 && height > 0 && width + 2 * border_ <= maxSide_ &&
           height + 2 * border_ <= maxSide_;
}

AtlasPacker::Result AtlasPacker::pack(const std::vector<Item>& items) const {
    Result result;
    std::vector<Box> cells(items.size());
    std::vector<size_t> order;
    for (size_t i = 0; i < items.size(); ++i) {
        cells[i] = Box{0, 0, items[i].width + 2 * border_, items[i].height + 2 * border_};
        if (fits(items[i].width, items[i].height)) {
            order.push_back(i);
        } else {
            result.unplaced.push_back(i);
        }
    }
    // Largest first (by the longer side, then the area), then by name: the usual order for
    // maximal-rectangle packing, and one that does not depend on how the items came.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int la = std::max(cells[a].w, cells[a].h), lb = std::max(cells[b].w, cells[b].h);
        if (la != lb) {
            return la > lb;
        }
        const long aa = long(cells[a].w) * cells[a].h, ab = long(cells[b].w) * cells[b].h;
        if (aa != ab) {
            return aa > ab;
        }
        return items[a].name < items[b].name;
    });

    std::vector<std::pair<size_t, Box>> placed;
    while (!order.empty()) {
        Sheet sheet;
        if (!smallestSheet(maxSide_, order, cells, &sheet.width, &sheet.height, &placed)) {
            // Not all on one sheet: as many as go on the largest, the rest on the next; the
            // sheet of those that went on it is then made as small as it can be.
            packAll(maxSide_, maxSide_, order, cells, &placed);
            std::vector<size_t> on;
            for (const auto& p : placed) {
                on.push_back(p.first);
            }
            smallestSheet(maxSide_, on, cells, &sheet.width, &sheet.height, &placed);
        }
        std::vector<size_t> rest;
        for (size_t i : order) {
            if (std::none_of(placed.begin(), placed.end(),
                             [&](const auto& p) { return p.first == i; })) {
                rest.push_back(i);
            }
        }
        for (const auto& [i, b] : placed) {
            sheet.placements.push_back(Placement{i, b.x + border_, b.y + border_});
        }
        result.sheets.push_back(std::move(sheet));
        order = std::move(rest);
    }
    return result;
}

} // namespace atlas
