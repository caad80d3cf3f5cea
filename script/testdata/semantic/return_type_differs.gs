class A
{
  int F(void);
  void F(void) { }
};
