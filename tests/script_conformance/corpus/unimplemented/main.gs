class W {
  void Later(int a);
};
