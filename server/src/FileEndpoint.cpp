/*
 * Turns the identifiers in a request into a reply that names a published file, or into a 404 when
 * one does not match. The numbers are parsed first, then looked up in the catalogue, and the path
 * sent comes from there, not from the request's text.
 */
#include "server/FileEndpoint.h"

namespace server {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
    // The sizes are compared first: for "png" against ".png", 3 - 4 would wrap round and substr
    // would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Reply notFound() {
    return Reply::error(404, "no such file is published");
}

Reply file(const std::filesystem::path& path, std::string_view name) {
    Reply r;
    r.file = path;
    r.contentType = contentTypeFor(name);
    return r;
}

} // namespace

const char* contentTypeFor(std::string_view name) {
    if (endsWith(name, ".png")) {
        return "image/png";
    }
    if (endsWith(name, ".jpg")) {
        return "image/jpeg";
    }
    if (endsWith(name, ".mp3")) {
        return "audio/mpeg";
    }
    return Reply::kText; // the scripts, object lists and texts (.dat)
}

Reply FileEndpoint::story(std::string_view pack, std::string_view story,
                          const std::string& rest) const {
    int p = 0;
    int s = 0;
    if (!parseNumber(pack, 99, p) || !parseNumber(story, 999, s)) {
        return notFound();
    }
    const Story* found = context_.catalogue.findStory(p, s);
    if (!found) {
        return notFound();
    }
    // The rest is compared as a whole key, so a file on disk that this map does not list stays
    // unpublished.
    auto it = found->files.served.find(rest);
    if (it == found->files.served.end()) {
        return notFound();
    }
    return file(it->second, rest);
}

Reply FileEndpoint::sticker(std::string_view id, std::string_view name) const {
    int n = 0;
    if (!parseNumber(id, 999999999, n) || name != kStickerPictureName) {
        return notFound();
    }
    const Sticker* found = context_.catalogue.findSticker(n);
    if (!found) {
        return notFound();
    }
    return file(found->picture, name);
}

} // namespace server
