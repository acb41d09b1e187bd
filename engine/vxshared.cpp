// libvxshared.so is assembled from the family libraries; this unit only
// gives the shared object a source of its own.
