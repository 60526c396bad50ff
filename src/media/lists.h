#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ffmpeg.h"
#include "platform/pending_file.h"

// Files that name other files: HLS playlists, DASH manifests and concat lists. FFmpeg opens what
// they name by its own rules; these are the rules that Tavrel keeps them to.

namespace tavrel {

/// The path that FFmpeg's file protocol opens for `url`: a plain path, or a "file:" URL without its
/// prefix (so "file:///a" is "///a", which is "/a"). Nothing for a URL of any other protocol.
std::optional<std::string> LocalPathOf(std::string_view url);

/// The URL that a protocol which only passes another on reads through: "crypto+file:a.ts" and
/// "cache:file:a.ts" read "file:a.ts".
std::string_view InnerUrl(std::string_view url);

/// Whether FFmpeg reads `url` from an HTTP or HTTPS server.
bool IsServerUrl(std::string_view url);

/// Whether a local list in `folder` may name `name`, as its own path would be joined: a file of the
/// folder or below, after links, or a server; through a protocol that only passes another on too.
bool MayName(std::string_view name, const std::string& folder);

/// The demuxer that FFmpeg's probe picks for the contents of `url`, a "file:" URL; null when none.
const AVInputFormat* ProbeFormat(const std::string& url);

/// Whether FFmpeg's reader of the format opens files that the file names: a playlist, a manifest or
/// a concat list.
bool NamesFiles(const AVInputFormat& format);

/// Whether a local file of that format may be opened at all. A concat list may name only files of
/// its own folder or below, after links, that are there and name no further files; a DASH manifest,
/// whose reader opens its segments past any hook, only files of its folder or below, after links,
/// and servers; a subtitle index or a session description, whose readers open files and sockets
/// that no hook sees, is refused. Reads a DASH manifest with libxml2, so the caller holds the lock
/// that FFmpeg's opens hold: FFmpeg's DASH reader sets the library up and clears it each time.
bool MayOpenAsProbed(const AVInputFormat& format, const std::string& path);

/// The local files that opening `path` reads, a plain path or a "file:" URL: the file itself, under
/// its plain path, and every file that it names as a playlist or a concat list, and those that they
/// name in turn. Nothing for a server's URL.
std::vector<std::string> FilesReachedFrom(const std::string& path);

/// Adds those files to what a job reads, so that no output of the job lands on one of them.
void AddFilesReachedFrom(const std::string& path, InputFiles& files);

}  // namespace tavrel
