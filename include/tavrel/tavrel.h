/*
 * Tavrel: a video-editing and slideshow kernel.
 *
 * These rules hold for every call. Each call's own comment says only what is particular to it.
 *
 * Results
 *   An int result is 1 for success and negative for a failure; 0 means "nothing was done" or "no"
 *   where a call says so. TAVREL_ERROR_KIND gives the TavrelErrorKind of a failure; the rest of the
 *   code only tells one failing check from another. A call that returns a handle returns NULL on
 *   failure. A null, deleted or foreign handle, a value out of range (NaN included) and a text that
 *   is too long fail with TAVREL_ERROR_BAD_ARGUMENT and change nothing.
 *
 * Units
 *   Times and durations are microseconds. Rectangles are left, top, right, bottom, as fractions of
 *   a picture, from its top left corner. Texts and paths are UTF-8.
 *
 * Media
 *   A path to a video or a sound names a regular file, or is a URL. What may never end is refused
 *   like a file that cannot be read: a pipe, a device, a live stream or a live playlist. A "file:"
 *   or "file://" URL names a local file. An HLS playlist or a concat list on this machine reads
 *   only the files of its own folder and its subfolders, judged where links lead (a playlist may
 *   name HTTP and HTTPS servers too); a DASH manifest on this machine may name the same, but it
 *   reads only from servers, and a list on a server reads only from servers. A concat list's
 *   members may not be lists themselves. A list that names anything else, however it is named, is
 *   refused with TAVREL_ERROR_BAD_ARGUMENT at the call that opens it. Filter, transition and
 *   animation definitions, with the "config.json" and "Lut.png" beside a shader, keep to their own
 *   folder in the same way.
 *   A time in a file counts from the file's start on one clock that runs without a jump: where the
 *   stamps of a transport or program stream start again, as in recordings joined end to end, each
 *   part follows on from the one before, in its length, its frames, its sound, stills and joins.
 *   Where the container starts the sound less than a frame before the first picture, as transport
 *   streams and Matroska files do, the cuts of clips, tracks and joins count from that picture.
 *
 * Outputs
 *   Every call that writes a file (an export, a snapshot or still to a file, a join, a reverse)
 *   refuses, before it writes anything, a path that leads to a folder, to a pipe, or by any
 *   spelling, link or hard link to a file that the project or the job reads, a file that a
 *   playlist or a concat list among its inputs names included; the last with
 *   TAVREL_ERROR_BAD_ARGUMENT, or a join's own code. It writes under a hidden temporary name in the
 *   folder of the path, so it needs a folder in which it may create files, and renames the file
 *   over the path only once it is complete and on disk: the path holds either what was there
 *   before or the whole new file. A failure, that of the final rename included, removes the
 *   temporary file and leaves what was at the path. A file that is replaced keeps its owner and
 *   permissions where the process may give them, and a link at the path stays a link, to the new
 *   file. A device at the path is written directly.
 *
 * Pixels
 *   Four bytes a pixel in the order B, G, R, A, rows from top to bottom without padding, unless the
 *   call says otherwise.
 *
 * Ownership
 *   The library copies every text and buffer that it keeps. A project owns the scenes, clips,
 *   captions and tracks that were added to it, and deleting an owner deletes what it owns. A handle
 *   is a token, not an address: it is never used a second time, so a stale one is always refused.
 *
 * Threads
 *   Different projects and stand-alone handles are independent and may be used from different
 *   threads at once. One project with all that it owns, or one stand-alone handle, serves one call
 *   at a time, from any thread. The stop and progress calls are the exception: they are meant for a
 *   second thread while a blocking call runs. Each callback says which thread it runs on.
 *
 * The process
 *   Nothing runs when the library is loaded. It installs no signal handler, never ends the process
 *   and does not depend on the locale. Data files are looked for in the host executable's folder
 *   first, then in the folder "tavrel" beside the library. With KernelLog=1 in section [Install] of
 *   the data file "set.ini", the library appends its log to "Ombrix.Kernel.log" on the desktop.
 *   A picture that the library cannot read goes to the data file "Fennix.exe", a program that may
 *   convert it; it is ended when it runs longer than UpscalerSeconds of section [Install] (30).
 *   It prints nothing: its first project or media call sends FFmpeg's log there too, for the whole
 *   process. A host that wants that log sets its own callback afterwards.
 */
#ifndef TAVREL_TAVREL_H
#define TAVREL_TAVREL_H

#include <tavrel/audio_track.h>
#include <tavrel/beats.h>
#include <tavrel/caption.h>
#include <tavrel/clip.h>
#include <tavrel/clip_look.h>
#include <tavrel/export.h>
#include <tavrel/join.h>
#include <tavrel/media_info.h>
#include <tavrel/media_snapshot.h>
#include <tavrel/output.h>
#include <tavrel/overlay.h>
#include <tavrel/picture_cache.h>
#include <tavrel/preview.h>
#include <tavrel/project.h>
#include <tavrel/reverse.h>
#include <tavrel/scene.h>
#include <tavrel/sound_effects.h>
#include <tavrel/transition.h>
#include <tavrel/types.h>
#include <tavrel/waveform.h>

#endif
