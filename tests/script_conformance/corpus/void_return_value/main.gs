class W {
  void V(void) { }
  void F(void) { return V(); }
};
