// The OpenGL entry points the GL backend calls, loaded from whichever library
// made the context (OSMesa, or the window's GL), so that two GL libraries in
// one process never answer for each other (private).
#pragma once

// This has to be defined before glext.h is read: without it that header leaves out the prototypes
// of the later entry points, and the decltype on each name in the list below would have nothing to
// look up.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// The list is expanded twice, once to declare the members and once to load them, so a name added
// here gets both its pointer and its load. Each name must be declared by the two GL headers, and
// each becomes mandatory: a library that lacks one makes load fail.
#define VX_GL_FUNCS(X)                                                                                                \
  X(glGetString)                                                                                                      \
  X(glGetIntegerv)                                                                                                    \
  X(glGetFloatv)                                                                                                      \
  X(glGetError)                                                                                                       \
  X(glEnable) X(glDisable) X(glViewport) X(glScissor) X(glClearColor) X(glClearDepth) X(glClear) X(glColorMask)       \
      X(glDepthMask) X(glDepthFunc) X(glDepthRange) X(glBlendFunc) X(glBlendColor) X(glAlphaFunc) X(glCullFace)       \
          X(glFrontFace) X(glPolygonMode) X(glPolygonOffset) X(glMatrixMode) X(glLoadIdentity)                        \
              X(glLoadTransposeMatrixf) X(glActiveTexture) X(glClientActiveTexture) X(glBindTexture) X(glGenTextures) \
                  X(glDeleteTextures) X(glTexImage2D) X(glTexSubImage2D) X(glTexParameteri) X(glTexParameterf)        \
                      X(glTexEnvi) X(glTexEnvfv) X(glTexGeni) X(glTexGenfv) X(glEnableClientState)                    \
                          X(glDisableClientState) X(glVertexPointer) X(glNormalPointer) X(glColorPointer)             \
                              X(glTexCoordPointer) X(glColor4ub) X(glColor4f) X(glNormal3f) X(glMultiTexCoord4f)      \
                                  X(glDrawArrays) X(glDrawElements) X(glFogi) X(glFogf) X(glFogfv) X(glLightfv)       \
                                      X(glLightf) X(glLightModeli) X(glLightModelfv) X(glMaterialfv) X(glMaterialf)   \
                                          X(glColorMaterial) X(glReadPixels) X(glPixelStorei) X(glFinish)             \
                                              X(glGenFramebuffers) X(glDeleteFramebuffers) X(glBindFramebuffer)       \
                                                  X(glFramebufferTexture2D) X(glGenRenderbuffers)                     \
                                                      X(glDeleteRenderbuffers) X(glBindRenderbuffer)                  \
                                                          X(glRenderbufferStorage) X(glFramebufferRenderbuffer)       \
                                                              X(glCheckFramebufferStatus) X(glGenerateMipmap)         \
                                                                  X(glCopyTexSubImage2D) X(glBegin) X(glEnd)          \
                                                                      X(glVertex3f) X(glTexCoord2f)  \
      X(glGenQueries) X(glDeleteQueries) X(glBeginQuery) X(glEndQuery) X(glGetQueryObjectuiv)

namespace vx::gfx {

// Each member carries the name of the GL function it points to, and all of them are null until
// load has filled them, so no call may go through the table before load has returned null.
struct gl_funcs_t {
// The leading :: picks the header's global function, as the member has the same name. For glEnable
// this gives decltype(&::glEnable) glEnable = nullptr, so the pointer takes its exact signature
// from the header. Decltype does not evaluate its operand, so this line makes no link to a GL
// library.
#define VX_GL_MEMBER(name) decltype(&::name) name = nullptr;
  VX_GL_FUNCS(VX_GL_MEMBER)
#undef VX_GL_MEMBER

  // Every entry through getproc; the first missing name, or null when all are there.
  template <class F>
  const char* load(F getproc) {
// The return here leaves load itself, at the first name for which getproc gives null. Names
// earlier in the list are then already set and later ones keep their old value, so a table whose
// load failed is only partly filled.
#define VX_GL_LOAD(name)                                   \
  name = reinterpret_cast<decltype(name)>(getproc(#name)); \
  if (!name) return #name;
    VX_GL_FUNCS(VX_GL_LOAD)
#undef VX_GL_LOAD
    return nullptr;
  }
};

}  // namespace vx::gfx
