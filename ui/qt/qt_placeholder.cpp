// Placeholder so that the Qt face library has a source; replaced by the face.
namespace {}
