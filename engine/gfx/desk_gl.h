// The GL entry points the prompt window draws with, taken from the window's
// own GL (never the off-screen library the engine also links). Included
// first into the ImGui GL2 renderer, whose plain gl* calls these macros
// route (private).
#pragma once

// Must come before the GL headers: with it set, glext.h declares real prototypes for later entry
// points such as glBindFramebuffer, and the decltype below needs a declaration for each listed
// name.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// Applies X to each entry point, so one list can produce members here and other per-name code
// elsewhere. A name added here gets a table slot but no redirect; that takes its own #define
// below.
#define VX_DESK_GL(X)                                                                                                \
  X(glBindTexture)                                                                                                   \
  X(glBlendFunc) X(glColorPointer) X(glDeleteTextures) X(glDisable) X(glDisableClientState) X(glDrawElements)        \
      X(glEnable) X(glEnableClientState) X(glGenTextures) X(glGetIntegerv) X(glGetTexEnviv) X(glLoadIdentity)        \
          X(glMatrixMode) X(glOrtho) X(glPixelStorei) X(glPolygonMode) X(glPopAttrib) X(glPopMatrix) X(glPushAttrib) \
              X(glPushMatrix) X(glScissor) X(glShadeModel) X(glTexCoordPointer) X(glTexEnvi) X(glTexImage2D)         \
                  X(glTexParameteri) X(glVertexPointer) X(glViewport) X(glReadBuffer) X(glReadPixels)                \
                      X(glActiveTexture) X(glClientActiveTexture) X(glBindFramebuffer) X(glPushClientAttrib)         \
                          X(glPopClientAttrib) X(glClearColor) X(glClear) X(glCopyTexSubImage2D)

struct vx_desk_gl_t {
// For glClear this gives a pointer member named glClear with the type of ::glClear. decltype does
// not evaluate its operand, so the linked library's function is neither called nor referenced.
// Slots start null and must be filled before a call goes through them.
#define VX_DESK_MEMBER(name) decltype(&::name) name = nullptr;
  VX_DESK_GL(VX_DESK_MEMBER)
#undef VX_DESK_MEMBER
};
extern vx_desk_gl_t vx_desk_gl;

#ifndef VX_DESK_GL_OWN
// These come after the struct because they would otherwise rewrite the names inside it. A source
// that expands VX_DESK_GL into member names needs VX_DESK_GL_OWN defined before the include, or
// glBindTexture would turn into vx_desk_gl.glBindTexture there too.
#define glBindTexture vx_desk_gl.glBindTexture
#define glBlendFunc vx_desk_gl.glBlendFunc
#define glColorPointer vx_desk_gl.glColorPointer
#define glDeleteTextures vx_desk_gl.glDeleteTextures
#define glDisable vx_desk_gl.glDisable
#define glDisableClientState vx_desk_gl.glDisableClientState
#define glDrawElements vx_desk_gl.glDrawElements
#define glEnable vx_desk_gl.glEnable
#define glEnableClientState vx_desk_gl.glEnableClientState
#define glGenTextures vx_desk_gl.glGenTextures
#define glGetIntegerv vx_desk_gl.glGetIntegerv
#define glGetTexEnviv vx_desk_gl.glGetTexEnviv
#define glLoadIdentity vx_desk_gl.glLoadIdentity
#define glMatrixMode vx_desk_gl.glMatrixMode
#define glOrtho vx_desk_gl.glOrtho
#define glPixelStorei vx_desk_gl.glPixelStorei
#define glPolygonMode vx_desk_gl.glPolygonMode
#define glPopAttrib vx_desk_gl.glPopAttrib
#define glPopMatrix vx_desk_gl.glPopMatrix
#define glPushAttrib vx_desk_gl.glPushAttrib
#define glPushMatrix vx_desk_gl.glPushMatrix
#define glScissor vx_desk_gl.glScissor
#define glShadeModel vx_desk_gl.glShadeModel
#define glTexCoordPointer vx_desk_gl.glTexCoordPointer
#define glTexEnvi vx_desk_gl.glTexEnvi
#define glTexImage2D vx_desk_gl.glTexImage2D
#define glTexParameteri vx_desk_gl.glTexParameteri
#define glVertexPointer vx_desk_gl.glVertexPointer
// The redirects end here. Listed names from glReadBuffer on have none, so they must be called as
// vx_desk_gl.glReadPixels and so on; the bare name would bypass the table.
#define glViewport vx_desk_gl.glViewport
#endif
