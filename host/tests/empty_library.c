/* A shared library with none of the functions otogi opens libraries for: put in their place
 * (LD_LIBRARY_PATH), it makes a library "present but unusable" for the lazy loader. */
int otogi_empty_library;
