/*
 * Turns an element's media item into a SourcePicture. PictureOfElement finds the item behind the
 * element, decodes it at the matching media time, lets a preview swap in the loader's still, and
 * has Describe join the pixels to the item's settings. It then adds what depends on the instant
 * and the group. CurrentPicture gives the same description of what is already held, without
 * decoding.
 */
#include "engine/frame/element_picture.h"

#include "engine/frame/timing.h"
#include "engine/timeline/open_media.h"

namespace tavrel {
namespace {

// None for an item that has pixels.
KernelPixFmt ReservedFormat(MediaType type) {
  switch (type) {
    case MediaType::MainPicture:
      return KernelPixFmt::Composite;
    case MediaType::MainVideo:
      return KernelPixFmt::MainVideo;
    case MediaType::GroupVideo:
      return KernelPixFmt::Group;
    default:
      return KernelPixFmt::None;
  }
}

// Takes the preview loader's version of a still picture in place of `picture`, when it has one.
void PreferPreviewPicture(SlideCtx& slide, SlideMedia& media, KeyedPicture& picture) {
  if (!media.preview_load || media.media_type != MediaType::Picture || !slide.cb_preview_image) {
    return;
  }
  LoadImageRequest request{.size = media.load_size};
  // A failure or an empty answer leaves the decoded picture in place.
  if (slide.cb_preview_image(media.path, LoadImageMode::Pixels, request) <= 0 || !request.picture) {
    return;
  }
  // A new key goes only with a new picture. While the loader hands back the same one the key
  // stays, so that a texture kept under it can be used again.
  if (request.picture != media.preview_picture.picture) {
    media.preview_picture = {std::move(request.picture), NewPictureKey()};
  }
  picture = media.preview_picture;
}

// Size, turn, flip and keying come from the source item, while the filters and the draw callback
// are those of the item the element names. A callback forces the key to 0, because the host may
// draw something else into the same pixels next time.
SourcePicture Describe(const SlideMedia& media, const KeyedPicture& pixels) {
  const SlideMedia& source = SourceOf(media);
  return {.fmt = pixels.picture ? pixels.picture->fmt : ReservedFormat(source.media_type),
          .picture = pixels.picture,
          .key = media.user_draw.callback ? 0 : pixels.key,
          .display_size = source.display_size,
          .angle = AddAngles(source.angleSelf, source.angleUser),
          .flip = source.flip,
          // A colour is the same any way up.
          .oriented = !source.decoded || source.decoded->recipe().settings.oriented,
          .key_rects = source.key_rects,
          .filter = media.filter_list,
          .user_draw = media.user_draw};
}

}  // namespace

int PictureOfElement(SlideCtx& slide, const SlideGroup& group, const GroupElement& element,
                     int64_t group_time, FrameUse use, SourcePicture& picture) {
  SlideMedia& source = SourceOf(*element.hMedia);
  const int64_t media_time = MediaTimeAt(element, group_time);
  KeyedPicture pixels = source.memory_picture;
  if (IsDecodable(source)) {
    const int result = DecodeMedia(slide, source, media_time, pixels);
    if (result < 0) return result;
    if (use == FrameUse::Preview) PreferPreviewPicture(slide, source, pixels);
  }

  picture = Describe(*element.hMedia, pixels);
  // With a cut that starts at 2000000, a media time of 500000 is 2500000 in the file.
  picture.file_time = source.cut.start + media_time;
  // A group video with a linked image group takes that group's index, so that its layer stands for
  // the linked group's layers and not for its own group's.
  const bool shows_link = picture.fmt == KernelPixFmt::Group && group.image_group;
  picture.group_id = shows_link ? group.image_group->index : group.index;
  // Without pixels there is no size to go by, so the output frame's is used.
  if (!picture.picture) {
    picture.display_size = slide.size;
    picture.oriented = false;
  }
  return kOk;
}

int NoteFailedPicture(SlideCtx& slide, const FilterCtx& filter, int result) {
  if (KindOf(result) == ErrorKind::PictureNotLoaded) SetFailedMediaPath(slide, filter.failed_path);
  return result;
}

SourcePicture CurrentPicture(const SlideMedia& media) {
  const SlideMedia& source = SourceOf(media);
  return Describe(media, source.decoded ? source.decoded->Current() : source.memory_picture);
}

}  // namespace tavrel
