class A
{
  void F(void) { }
  void F(void) { }
  int x = y;
};
