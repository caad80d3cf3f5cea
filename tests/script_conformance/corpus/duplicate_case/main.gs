class W {
  void F(int p) {
    switch (p) {
      case 2: p = 1;
      case 2: p = 3;
      default: ;
    }
  }
};
